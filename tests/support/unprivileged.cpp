#include "unprivileged.h"

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace kx::test {

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 77;

// False when a part of the tree could not be handed over.
bool HandOver(const std::string& tree) {
    bool all = ::lchown(tree.c_str(), kNobody, kNobody) == 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree, error))
        all = ::lchown(entry.path().c_str(), kNobody, kNobody) == 0 && all;
    return all && !error;
}

}  // namespace

UnprivilegedRun RunUnprivileged(const std::string& tree, const std::function<bool()>& check) {
    UnprivilegedRun run;
    if (::geteuid() != 0) {
        run.ran = true;
        run.passed = check();
        return run;
    }
    if (!HandOver(tree)) {
        run.note = "cannot hand " + tree + " to uid 65534";
        return run;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        run.note = "cannot fork";
        return run;
    }
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
            ::geteuid() == 0)
            ::_exit(kCannotDrop);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) {
        run.note = "cannot drop privileges to uid 65534";
        return run;
    }
    run.ran = true;
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!WIFEXITED(status))
        run.note = "the child ended by signal " + std::to_string(WTERMSIG(status));
    return run;
}

}  // namespace kx::test

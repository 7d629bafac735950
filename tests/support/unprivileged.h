// Checks of file permissions as a user they apply to. Root bypasses permissions (and the
// tests run as root in CI), so a check that must see a refusal runs in a child process
// that has dropped to the unprivileged user `nobody` (uid and gid 65534).
#pragma once
#include <functional>
#include <string>

namespace kx::test {

struct UnprivilegedRun {
    bool ran = false;     // false: no unprivileged user could be taken (see note)
    bool passed = false;  // what `check` returned
    std::string note;     // why it did not run, or how the child ended abnormally
};

// Runs `check` without root's privileges: directly when the process is not root, else in a
// forked child under uid/gid 65534. Every file and folder below `tree` is first handed to
// that user, so the child can reach what the test set up there; the test then takes
// permissions away where it wants a refusal. `check` returns its verdict (it must not use
// test assertions: in the child they would be lost).
UnprivilegedRun RunUnprivileged(const std::string& tree, const std::function<bool()>& check);

}  // namespace kx::test

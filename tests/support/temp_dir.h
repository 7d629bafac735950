// A fresh temporary folder for fixtures, removed with the object.
#pragma once
#include <string>

namespace kx::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // native, ending in "/"
    // Writes a file (native relative path), creating folders as needed; throws when it cannot.
    void Write(const std::string& relative, const std::string& bytes) const;
    // The file's bytes; "" when there is no such file.
    std::string Read(const std::string& relative) const;

private:
    std::string path_;
};

}  // namespace kx::test

// A private temporary directory (mode 0700, made with mkdtemp) for the files a child program
// is given, removed with the files in it when the object goes, also when an exception passes.
// While it exists it is registered, so that a handler of a fatal signal removes it too before
// the process ends (remove_private_directories_now).
#pragma once
#include <string>
#include <string_view>

namespace tessaro::pc {

class PrivateDirectory {
public:
    // Made in TMPDIR (else /tmp) as "<prefix>-XXXXXX"; ok() is false when it could not be.
    explicit PrivateDirectory(std::string_view prefix);
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Writes a file of the directory (mode 0600); false when it could not be written whole.
    bool write(std::string_view name, std::string_view text) const;

private:
    std::string path_;
    int slot_ = -1;
};

// Removes every registered directory and the files directly in it. Async-signal-safe: for
// the handlers of fatal signals, which end the process without unwinding.
void remove_private_directories_now();

}  // namespace tessaro::pc

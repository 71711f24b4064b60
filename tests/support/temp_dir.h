// A fresh scratch directory for one test, removed with everything in it when the test ends.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tessaro::test_support {

class TempDir {
public:
    // Made under the system's temporary directory as "<prefix>-XXXXXX".
    explicit TempDir(std::string_view prefix = "tessaro");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    // The host name of `name` inside the directory, joined with a plain "/".
    std::string file(std::string_view name) const { return string() + "/" + std::string(name); }

    // Leaves the directory and what is in it when the object goes (a failed test's evidence).
    void keep() { keep_ = true; }

    operator const std::filesystem::path&() const { return path_; }
    friend std::filesystem::path operator/(const TempDir& d, const std::filesystem::path& rel) {
        return d.path_ / rel;
    }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

inline TempDir::TempDir(std::string_view prefix) {
    std::string name =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make " + name);
    path_ = name;
}

inline TempDir::~TempDir() {
    if (keep_) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Tests make directories read-only; they are opened up again (never through a link, which
    // may lead out of the tree) so that removing them cannot fail.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::recursive_directory_iterator it(path_, ec), end;
    while (!ec && it != end) {
        std::error_code entry_ec;
        if (it->symlink_status(entry_ec).type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entry_ec);
        it.increment(ec);
    }
    fs::remove_all(path_, ec);
}

}  // namespace tessaro::test_support

// One environment variable set or unset for as long as the object lives; what was there before
// is put back at the end, so a test cannot leak its settings into the ones that follow.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace tessaro::test_support {

class ScopedEnv {
public:
    // A null value unsets the variable.
    explicit ScopedEnv(std::string name, const char* value = nullptr) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) saved_ = old;
        set(value);
    }
    ~ScopedEnv() { set(saved_ ? saved_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const char* value) {
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace tessaro::test_support

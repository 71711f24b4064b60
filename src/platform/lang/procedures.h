// The run time's registry of named procedures and user functions: keys, hooks and expression
// texts ("SCRNSAV()") name procedures, which are looked up without regard to case and are
// significant to their first 10 characters. A name may be bound before its procedure exists,
// so calling a missing procedure is not an error: it gives the undefined value.
#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/lang/value.h"

namespace tessaro::platform {

// Positional arguments in, one value out; the argument count is args.size().
using Procedure = std::function<Value(std::span<const Value>)>;

class Procedures {
public:
    // Defines or replaces a procedure (an empty function removes the name). Replacing or
    // removing one while it runs is safe: the running call keeps its own copy.
    void define(std::string_view name, Procedure procedure);
    bool remove(std::string_view name);  // false when it did not exist
    bool exists(std::string_view name) const;
    // The procedure, or null when none has this name.
    std::shared_ptr<const Procedure> find(std::string_view name) const;
    // Runs the procedure; the undefined Value when none has this name.
    Value call(std::string_view name, std::span<const Value> args = {}) const;
    // Defined names (upper case, at most 10 characters), in no particular order.
    std::vector<std::string> names() const;

private:
    std::unordered_map<std::string, std::shared_ptr<const Procedure>> table_;
};

}  // namespace tessaro::platform

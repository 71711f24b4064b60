// The run time's store of named variables: created on first assignment, visible to every
// procedure for the whole run, names matched without regard to case and significant to their
// first 10 characters. Names are kept in creation order so that saves come out in a stable
// order; wildcard patterns ("MX_*", "MX_PAL*", "O_EXT") select variables to save or release.
// C++ code names the variables it knows with descriptors (variable_name.h) and reads and
// writes them through the typed members; names made at run time use the members by name.
#pragma once
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/lang/value.h"
#include "platform/lang/variable_name.h"

namespace tessaro::platform {
// The largest array the run time allows.
constexpr std::size_t kMaxArrayElements = 4096;

// The name as the store knows it: upper case (ASCII letters only), cut to 10 characters.
std::string variable_key(std::string_view name);

// Whether a variable name (taken as the store knows it) matches a pattern: `*` matches any run
// of characters, `?` exactly one; case does not matter. An empty pattern matches nothing.
bool variable_name_matches(std::string_view pattern, std::string_view name);

class Variables {
public:
    Variables() = default;
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

    bool exists(std::string_view name) const;
    // The stored value, or null when no such variable exists. The pointer stays valid until
    // the variable is released (other variables may come and go meanwhile).
    const Value* find(std::string_view name) const;
    Value* find(std::string_view name);

    // The value, or an undefined Value when the variable does not exist.
    Value get(std::string_view name) const;
    // Typed readings: the neutral value ("" / 0 / false / empty date) when the variable does
    // not exist or holds another type.
    std::string get_string(std::string_view name) const;
    double get_number(std::string_view name) const;
    bool get_logical(std::string_view name) const;
    Date get_date(std::string_view name) const;

    // Assigns, creating the variable on first assignment. An empty name, an undefined value or
    // an array of more than 4096 elements is refused with a RuntimeFault (kind Other).
    void set(std::string_view name, Value value);
    // The variable itself, for passing by reference; created as .F. when it does not exist
    // (a RuntimeFault, kind Other, for an empty name).
    Value& ref(std::string_view name);
    // DECLARE name[size]: a new array of `size` (1..4096) elements, each .F.; a RuntimeFault
    // (kind Other) for a size outside that range.
    ArrayRef declare_array(std::string_view name, std::size_t size);

    // The same through a descriptor: the typed reading (neutral value as above), an assignment
    // of a value of the descriptor's type, the variable itself (created as .F., as a PUBLIC
    // declaration makes it) and its release.
    template <VariableType T>
    T get(const Var<T>& var) const {
        if constexpr (std::is_same_v<T, std::string>) return get_string(var.name());
        else if constexpr (std::is_same_v<T, double>) return get_number(var.name());
        else if constexpr (std::is_same_v<T, bool>) return get_logical(var.name());
        else return get_date(var.name());
    }
    template <VariableType T, class U>
        requires StorableAs<T, U>
    void set(const Var<T>& var, U&& value) {
        set(var.name(), Value(T(std::forward<U>(value))));
    }
    template <VariableType T>
    bool exists(const Var<T>& var) const {
        return exists(var.name());
    }
    template <VariableType T>
    Value& ref(const Var<T>& var) {
        return ref(var.name());
    }
    template <VariableType T>
    bool release(const Var<T>& var) {
        return release(var.name());
    }

    // Removes one variable; false when it did not exist.
    bool release(std::string_view name);
    // RELEASE ALL LIKE pattern (like = true) or EXCEPT pattern (like = false); returns how
    // many went.
    std::size_t release_matching(std::string_view pattern, bool like = true);
    void clear();

    // Stored names (upper case, at most 10 characters) in creation order.
    std::vector<std::string> names() const;
    // Names selected by a LIKE (like = true) or EXCEPT (like = false) pattern, creation order.
    std::vector<std::string> matching(std::string_view pattern, bool like = true) const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string key;
        Value value;
    };
    std::list<Entry> entries_;  // creation order; nodes never move
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace tessaro::platform

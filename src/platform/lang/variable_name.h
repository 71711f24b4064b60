// A variable named once in C++, with the type its users give it: `Var<bool>{"RETURNING"}`.
// The store's typed get and set take these, so a misspelt name or a value of the wrong type
// does not compile, while the store itself (and what memory-variable files save) keeps the
// variable by its name as before. A `VarFamily` names numbered variables (`MX_TR1` to
// `MX_TR7`) by their common beginning.
#pragma once
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/lang/value.h"

namespace tessaro::platform {

// Names are significant to this many characters.
constexpr std::size_t kNameSignificant = 10;

// The C++ types a variable can be named with: Character, Numeric, Logical and Date.
template <class T>
concept VariableType = std::is_same_v<T, std::string> || std::is_same_v<T, double> ||
                       std::is_same_v<T, bool> || std::is_same_v<T, Date>;

// The run time's type of the values of T.
template <VariableType T>
constexpr Type value_type_of() {
    if constexpr (std::is_same_v<T, std::string>) return Type::Character;
    else if constexpr (std::is_same_v<T, double>) return Type::Numeric;
    else if constexpr (std::is_same_v<T, bool>) return Type::Logical;
    else return Type::Date;
}

// Whether a C++ value of type U may be stored in a variable of type T: a number is not a
// logical nor a logical a number, although C++ would convert either silently.
template <class T, class U>
concept StorableAs =
    (std::is_same_v<T, bool> && std::is_same_v<std::remove_cvref_t<U>, bool>) ||
    (std::is_same_v<T, double> && std::is_arithmetic_v<std::remove_cvref_t<U>> &&
     !std::is_same_v<std::remove_cvref_t<U>, bool> &&
     !std::is_same_v<std::remove_cvref_t<U>, char>) ||
    (std::is_same_v<T, std::string> && std::is_convertible_v<U, std::string_view>) ||
    (std::is_same_v<T, Date> && std::is_same_v<std::remove_cvref_t<U>, Date>);

// A name spelt as the store keeps it: 1 to 10 characters of upper-case letters, digits and
// underscores, not beginning with a digit. Lower case would match all the same; it is refused
// so that the name in the code is the name on disk.
constexpr bool is_stored_name(std::string_view name) {
    if (name.empty() || name.size() > kNameSignificant) return false;
    if (name[0] >= '0' && name[0] <= '9') return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

template <VariableType T>
class VarFamily;

template <VariableType T>
class Var {
public:
    using value_type = T;
    static constexpr Type kType = value_type_of<T>();

    // Checked while the program is compiled: a name the store would cut or change is an error.
    explicit consteval Var(const char* name) : Var(std::string_view(name), Unchecked{}) {
        if (!is_stored_name(this->name())) throw "not a variable name as the store keeps it";
    }

    constexpr std::string_view name() const { return {name_.data(), size_}; }
    friend constexpr bool operator==(const Var& a, const Var& b) { return a.name() == b.name(); }

private:
    friend class VarFamily<T>;
    struct Unchecked {};
    constexpr Var(std::string_view name, Unchecked) : size_(name.size()) {
        for (std::size_t i = 0; i < size_ && i < kNameSignificant; ++i) name_[i] = name[i];
    }

    std::array<char, kNameSignificant> name_{};
    std::size_t size_ = 0;
};

// The variables `prefix` + n for n from `first` to `last` (`MX_PAL0` to `MX_PAL7`).
template <VariableType T>
class VarFamily {
public:
    explicit consteval VarFamily(const char* prefix, int first, int last)
        : prefix_(prefix), first_(first), last_(last) {
        if (!is_stored_name(prefix_) || first < 0 || last < first ||
            prefix_.size() + digits(last) > kNameSignificant)
            throw "not a family of variable names as the store keeps them";
    }

    // The variable of number n; std::out_of_range outside the family.
    Var<T> operator[](int n) const {
        if (n < first_ || n > last_) throw std::out_of_range("variable number out of its family");
        const std::string name = std::string(prefix_) + std::to_string(n);
        return Var<T>(name, typename Var<T>::Unchecked{});
    }

    constexpr std::string_view prefix() const { return prefix_; }
    constexpr int first() const { return first_; }
    constexpr int last() const { return last_; }
    // The pattern that selects the whole family (and any other name beginning with the prefix)
    // for a save or a release.
    std::string pattern() const { return std::string(prefix_) + "*"; }

private:
    static constexpr std::size_t digits(int n) {
        std::size_t d = 1;
        while (n >= 10) {
            n /= 10;
            ++d;
        }
        return d;
    }

    std::string_view prefix_;
    int first_, last_;
};

}  // namespace tessaro::platform

/*
 * Stores variables in two linked structures: entries_ holds keys and values in order of creation,
 * and index_ maps a key to its entry. Names are first reduced by variable_key, so two that agree
 * in their first ten characters, apart from case, are one variable. Storing checks the value in
 * set, then lets ref find or create the entry. Adding or removing a variable must change both
 * structures together.
 */
#include "platform/lang/variables.h"

#include "platform/lang/error.h"

namespace tessaro::platform {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

[[noreturn]] void refuse(std::string_view name, const char* cause) {
    RuntimeError e;
    e.kind = ErrorKind::Other;
    e.operation = "STORE";
    e.cause = std::string(cause) + (name.empty() ? "" : ": " + std::string(name));
    throw RuntimeFault(std::move(e));
}

}  // namespace

std::string variable_key(std::string_view name) {
    std::string key;
    key.reserve(kNameSignificant);
    for (char c : name.substr(0, kNameSignificant)) key += upper(c);
    return key;
}

bool variable_name_matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return false;
    const std::string key = variable_key(name);
    // Greedy match with one backtrack point: the last `*` seen.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < key.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == key[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character and tries again. A*B on ABCB uses up the
            // pattern at the first B, then moves resume on until the final B fits.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool Variables::exists(std::string_view name) const { return find(name) != nullptr; }

const Value* Variables::find(std::string_view name) const {
    auto it = index_.find(variable_key(name));
    return it == index_.end() ? nullptr : &it->second->value;
}

Value* Variables::find(std::string_view name) {
    auto it = index_.find(variable_key(name));
    return it == index_.end() ? nullptr : &it->second->value;
}

Value Variables::get(std::string_view name) const {
    const Value* v = find(name);
    return v ? *v : Value();
}

std::string Variables::get_string(std::string_view name) const {
    const Value* v = find(name);
    return v ? v->str() : std::string();
}

double Variables::get_number(std::string_view name) const {
    const Value* v = find(name);
    return v ? v->num() : 0.0;
}

bool Variables::get_logical(std::string_view name) const {
    const Value* v = find(name);
    return v ? v->logical() : false;
}

Date Variables::get_date(std::string_view name) const {
    const Value* v = find(name);
    return v ? v->date() : Date{};
}

void Variables::set(std::string_view name, Value value) {
    // The value is checked before ref is called, since ref would create a missing entry and leave
    // it behind, holding logical false, after a refused store.
    if (value.is_undefined()) refuse(name, "Cannot store an undefined value");
    if (value.is_array() && (!value.arr() || value.arr()->size() > kMaxArrayElements))
        refuse(name, "Array too large");
    ref(name) = std::move(value);
}

Value& Variables::ref(std::string_view name) {
    std::string key = variable_key(name);
    if (key.empty()) refuse(name, "Invalid variable name");
    auto it = index_.find(key);
    if (it != index_.end()) return it->second->value;
    entries_.push_back(Entry{key, Value(false)});
    auto node = std::prev(entries_.end());
    // The index keeps this iterator while other entries come and go, so entries_ needs a container
    // in which it stays valid.
    index_.emplace(std::move(key), node);
    return node->value;
}

ArrayRef Variables::declare_array(std::string_view name, std::size_t size) {
    if (size < 1 || size > kMaxArrayElements) refuse(name, "Invalid array size");
    Value a = Value::array(size);
    // Shares the elements with the value about to be stored, so the caller fills the variable's
    // own array through the returned pointer.
    ArrayRef ref_to = a.arr();
    set(name, std::move(a));
    return ref_to;
}

bool Variables::release(std::string_view name) {
    auto it = index_.find(variable_key(name));
    if (it == index_.end()) return false;
    // The entry goes first, because its position is read from the index node that the next step
    // destroys.
    entries_.erase(it->second);
    index_.erase(it);
    return true;
}

std::size_t Variables::release_matching(std::string_view pattern, bool like) {
    std::size_t gone = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // With like false, the entries that do not match are removed. An empty pattern matches
        // nothing, so it then removes them all.
        if (variable_name_matches(pattern, it->key) == like) {
            // Here the index goes first, because the key is read from the entry itself.
            index_.erase(it->key);
            it = entries_.erase(it);
            ++gone;
        } else {
            ++it;
        }
    }
    return gone;
}

void Variables::clear() {
    index_.clear();
    entries_.clear();
}

std::vector<std::string> Variables::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.key);
    return out;
}

std::vector<std::string> Variables::matching(std::string_view pattern, bool like) const {
    std::vector<std::string> out;
    for (const Entry& e : entries_)
        if (variable_name_matches(pattern, e.key) == like) out.push_back(e.key);
    return out;
}

}  // namespace tessaro::platform

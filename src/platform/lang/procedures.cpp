/*
 * Keeps callables in a hash table, passing names through variable_key when they are stored, looked
 * up or removed, so that the same spelling rules hold throughout.
 */
#include "platform/lang/procedures.h"

#include "platform/lang/variables.h"

namespace tessaro::platform {

void Procedures::define(std::string_view name, Procedure procedure) {
    std::string key = variable_key(name);
    if (key.empty()) return;
    // Calling an empty std::function would throw std::bad_function_call, so one is never stored.
    if (!procedure) {
        table_.erase(key);
        return;
    }
    // A new object takes the place of the old one, which stays intact for a call that still holds
    // it.
    table_[std::move(key)] = std::make_shared<const Procedure>(std::move(procedure));
}

bool Procedures::remove(std::string_view name) { return table_.erase(variable_key(name)) > 0; }

bool Procedures::exists(std::string_view name) const {
    return table_.count(variable_key(name)) > 0;
}

std::shared_ptr<const Procedure> Procedures::find(std::string_view name) const {
    auto it = table_.find(variable_key(name));
    return it == table_.end() ? nullptr : it->second;
}

Value Procedures::call(std::string_view name, std::span<const Value> args) const {
    // Held for the whole call: the procedure may redefine or remove itself while it runs.
    std::shared_ptr<const Procedure> p = find(name);
    if (!p) return Value();
    return (*p)(args);
}

std::vector<std::string> Procedures::names() const {
    std::vector<std::string> out;
    out.reserve(table_.size());
    for (const auto& [key, p] : table_) out.push_back(key);
    return out;
}

}  // namespace tessaro::platform

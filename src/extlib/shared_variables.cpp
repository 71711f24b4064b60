/*
 * Walks the constant start-up table and writes first values into the variable store, one pass for
 * the provisional entries, where the display chooses the colour or mono value, and one for the
 * fixed and declared entries; other entries are left alone.
 */
#include "extlib/shared_variables.h"

#include "platform/lang/variables.h"

namespace tessaro::shared {

platform::Value StartValue::value() const {
    switch (type) {
        case platform::Type::Numeric: return platform::Value(number);
        case platform::Type::Logical: return platform::Value(logical);
        // The table keeps only a view of the text, so a string is built here.
        case platform::Type::Character: return platform::Value(std::string(text));
        default: return platform::Value();
    }
}

void set_provisional_values(platform::Variables& vars, bool colour_display) {
    for (const Entry& e : kVariables) {
        if (e.start == Start::kProvisional)
            vars.set(e.name, (colour_display ? e.colour : e.mono).value());
    }
}

void create_prologue_variables(platform::Variables& vars) {
    for (const Entry& e : kVariables) {
        if (e.start == Start::kFixed) vars.set(e.name, e.colour.value());
        // A public declaration makes the variable .F. and leaves one that exists as it is.
        if (e.start == Start::kDeclared) vars.ref(e.name);
    }
}

}  // namespace tessaro::shared

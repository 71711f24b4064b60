// Readable values in failure messages: GoogleTest finds PrintTo next to Value.
#pragma once

#include <ostream>

#include "platform/lang/value.h"

namespace tessaro::platform {

inline void PrintTo(const Value& v, std::ostream* os) {
    switch (v.type()) {
        case Type::Character: *os << "C\"" << v.str() << "\""; break;
        case Type::Numeric: *os << "N " << v.num(); break;
        case Type::Logical: *os << (v.logical() ? ".T." : ".F."); break;
        case Type::Date: *os << "D " << format_date(v.date(), true); break;
        case Type::Array: *os << "array"; break;
        default: *os << "undefined"; break;
    }
}

}  // namespace tessaro::platform

// The expression evaluator's built-in functions (STR, SUBSTR, DTOC, RECNO, ...), looked up by
// name when a text is compiled, and the value helpers they share with the operators.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "platform/lang/expression.h"

namespace tessaro::platform {

struct Builtin {
    const char* name;
    int min_args;
    int max_args;
    Value (*run)(std::span<const Value> args, const EvalContext& context);
};

// The built-in function of that (upper-case) name, or null.
const Builtin* find_builtin(std::string_view name);

// The longest text the run time builds; longer results are a fault.
constexpr std::size_t kMaxStringLength = 65535;

// Rounds half away from zero at `decimals` places (negative: to tens, hundreds...), treating
// a tie within a few units of the last binary place as a tie (1.005 -> 1.01).
double round_half_away(double n, int decimals);

// The value of digits with an optional decimal point ("12", "12.5", ".5", "12."), converted
// exactly as the nearest double; a fault when it overflows.
double parse_decimal(std::string_view digits);

// The type letter TYPE() gives for a text: "C", "N", "L", "D", "A", "U" (undefined or
// failing), "UE" (syntax error), "UI" (would run a procedure).
std::string type_of_text(std::string_view text, const EvalContext& context);

}  // namespace tessaro::platform

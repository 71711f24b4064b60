// The desk calculator of the utilities menu: an accumulator driven through input fields. The
// user types a starting number, then again and again an operator (+ - * / % =, C to clear)
// and an amount, and the running result is shown after each step beside a drawn keypad.
// The result is the public RESULT, so it is offered again the next time.
//
// The arithmetic is decimal (0.1 + 0.2 is 0.3; ten-digit sums are exact), with 18
// significant digits. RESULT holds the nearest double for whoever reads it; the exact value
// is kept beside it in _CALCEXACT and taken back while RESULT still matches it.
#pragma once
#include <string>

#include "platform/lang/decimal.h"

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::utilities {

void CALC(ui::Toolkit& tk);

// The number as the 15-character display shows it: through the mask "999999999.99999"
// (right-aligned, five decimals) when it fits, and otherwise in exponent form
// ("1.23456789E+15", "1E-07"), so that a value too large for the mask, or too small to
// show as anything but 0.00000, is never shown as something else.
std::string calculator_display(const platform::Decimal& value);

}  // namespace tessaro::utilities

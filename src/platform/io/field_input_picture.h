// Pictures of screen output and field input: "@!" (functions after "@", "@S30" with its width,
// then an optional template after a blank) and templates such as "X(XXX)XXX-XXXX",
// "999999999.99999", "!!!", "Y". Template characters: 9 digit, # digit/blank/sign, A letter,
// N letter or digit, X any, ! any (upper case), L T/F/Y/N, Y Y/N; numeric templates also
// . , * $. Anything else is a literal that output shows and input steps over.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/lang/expression.h"
#include "platform/lang/value.h"

namespace tessaro::platform {

struct Picture {
    std::string functions;  // function letters, upper case ("!", "R", "K", "S")
    std::string mask;       // the template, as written
    int scroll = 0;         // "@S30": the field shows 30 columns and scrolls with the cursor
    bool has(char function) const { return functions.find(function) != std::string::npos; }
    bool empty() const { return functions.empty() && mask.empty(); }
};

Picture parse_picture(std::string_view text);

// Whether a template character takes input for a value of this type.
bool is_mask_char(char c, Type type);

// The character stored for `typed` at a template position, or nullopt when refused.
// `upper` is the "@!" function.
std::optional<char> accept_char(char typed, char mask_char, Type type, bool upper);

// STR(n, width, decimals): right aligned, rounded; asterisks when it does not fit.
std::string number_text(double n, int width, int decimals);
// The language's default number text: 10 columns, decimals only when the value has a fraction.
std::string default_number_text(double n);
// DTOC: mm/dd/yy (mm/dd/yyyy with century); the empty date is blanks between the slashes.
std::string date_text(Date d, bool century);
// mm/dd/yy or mm/dd/yyyy (two-digit years as year_of_two_digits says); nullopt when not a
// real date.
// Blanks only (between the slashes) give the empty date.
std::optional<Date> parse_date_text(std::string_view text);

// TRANSFORM(value, picture) as @ ... SAY shows it.
std::string transform(const Value& value, const Picture& picture, const ExpressionOptions& options);

// Width and decimals a numeric template stands for ("9999" 4/0, "999999999.99999" 15/5).
void numeric_mask_size(std::string_view mask, int& width, int& decimals);

}  // namespace tessaro::platform

/*
 * Turns picture strings into display text for values, and decides which typed characters a field
 * position takes. parse_picture() splits a picture into function letters, scroll width and
 * template, and transform() reads the resulting Picture once it has chosen a formatter by the
 * value's type. Numbers are sized by numeric_mask_size() and written by number_text() before they
 * are laid into the template; dates ignore the picture and follow the century option alone.
 * accept_char() judges a single keystroke, and parse_date_text() reads a typed date back. No state
 * is kept between calls.
 */
#include "platform/io/field_input_picture.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tessaro::platform {

namespace {
// The casts in these helpers matter: the C character functions are undefined for negative values,
// which bytes from 128 up are where char is signed.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
}  // namespace

// Without a leading '@' the whole text is the template. With it, everything up to the first blank
// is functions, and only that one blank is dropped; further blanks belong to the template. "@s30
// XXX" gives functions "S", scroll 30 and mask "XXX".
Picture parse_picture(std::string_view text) {
    Picture p;
    if (!text.empty() && text[0] == '@') {
        std::size_t i = 1;
        while (i < text.size() && text[i] != ' ') {
            const char c = upper(text[i++]);
            p.functions += c;
            if (c != 'S') continue;
            int width = 0;
            // The digits are consumed here so that they do not land among the function letters.
            // The width < 1000 test keeps the value at 9999 or less, so the int cannot overflow.
            while (i < text.size() && is_digit(text[i]) && width < 1000)
                width = width * 10 + (text[i++] - '0');
            p.scroll = width;
        }
        if (i < text.size()) p.mask = std::string(text.substr(i + 1));
    } else {
        p.mask = std::string(text);
    }
    return p;
}

// '.' and ',' are not input positions even for numbers; transform_number() handles them itself.
// '*' and '$' are digit positions in a numeric template and literals for other types.
bool is_mask_char(char c, Type type) {
    switch (c) {
        case '9': case '#': return true;
        case 'A': case 'N': case 'X': case '!': case 'L': case 'Y':
        case 'a': case 'n': case 'x': case 'l': case 'y':
            return type != Type::Numeric;
        case '*': case '$': return type == Type::Numeric;
        default: return false;
    }
}

// The value's type decides before the template does: for numbers and dates mask_char has no say,
// and for logicals only 'Y' narrows the choice. A number therefore takes a sign or a blank even at
// a '9', where a character field takes digits alone.
std::optional<char> accept_char(char typed, char mask_char, Type type, bool up) {
    if (static_cast<unsigned char>(typed) < 32) return std::nullopt;
    const char m = upper(mask_char);
    if (type == Type::Numeric) {
        if (is_digit(typed)) return typed;
        if (typed == '-' || typed == '+' || typed == ' ') return typed;
        return std::nullopt;
    }
    if (type == Type::Logical) {
        const char u = upper(typed);
        if (m == 'Y') return (u == 'Y' || u == 'N') ? std::optional<char>(u) : std::nullopt;
        if (u == 'T' || u == 'F' || u == 'Y' || u == 'N') return u;
        return std::nullopt;
    }
    if (type == Type::Date) {
        if (is_digit(typed) || typed == ' ') return typed;
        return std::nullopt;
    }
    char c = up ? upper(typed) : typed;
    switch (m) {
        case '9': return is_digit(c) ? std::optional<char>(c) : std::nullopt;
        case '#':
            return (is_digit(c) || c == ' ' || c == '-' || c == '+') ? std::optional<char>(c)
                                                                      : std::nullopt;
        case 'A': return is_alpha(c) ? std::optional<char>(c) : std::nullopt;
        case 'N': return (is_alpha(c) || is_digit(c)) ? std::optional<char>(c) : std::nullopt;
        case '!': return upper(c);
        case 'L': {
            const char u = upper(c);
            if (u == 'T' || u == 'F' || u == 'Y' || u == 'N') return u;
            return std::nullopt;
        }
        case 'Y': {
            const char u = upper(c);
            return (u == 'Y' || u == 'N') ? std::optional<char>(u) : std::nullopt;
        }
        default: return c;  // 'X' and a field with no template
    }
}

// The width given to snprintf is only a minimum, so a number needing more room comes back longer
// and the size test turns it into asterisks: 12345 in width 4 gives "****". A negative value that
// rounds to zero loses its sign: -0.004 with two decimals prints as 0.00.
std::string number_text(double n, int width, int decimals) {
    if (width <= 0) return {};
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(n)) return std::string(static_cast<std::size_t>(width), '*');
    // Round half away from zero as the language does, not to even.
    const double scale = std::pow(10.0, decimals);
    double r = std::round(n * scale) / scale;
    if (r == 0) r = 0;  // no "-0"
    char buf[400];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, r);
    std::string s(buf);
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return s;
}

// The ten columns are fixed: 2.5 gives "2.50" after six blanks, and a whole number of eleven
// digits gives asterisks.
std::string default_number_text(double n) {
    if (std::isfinite(n) && n == std::floor(n)) return number_text(n, 10, 0);
    return number_text(n, 10, 2);
}

std::string date_text(Date d, bool century) {
    if (d.empty()) return century ? "  /  /    " : "  /  /  ";
    int y, m, day;
    date_to_ymd(d, y, m, day);
    char buf[32];
    // The second remainder keeps a two-digit year from going negative: -1 % 100 is -1 in C++, and
    // adding 100 makes it 99.
    if (century)
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, day, y);
    else
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, day, ((y % 100) + 100) % 100);
    return buf;
}

// Callers must tell two results apart: nullopt means the text is no date, while a result holding
// the empty Date means the field was left blank.
std::optional<Date> parse_date_text(std::string_view text) {
    bool blank = true;
    for (char c : text)
        if (c != ' ' && c != '/') blank = false;
    if (blank) return Date{};
    // Three numbers separated by slashes, blanks ignored.
    int parts[3] = {0, 0, 0};
    // Digit counts tell a missing part from a typed zero and record how the year was written: "99"
    // goes through year_of_two_digits(), while "0099" stays year 99.
    int digits[3] = {0, 0, 0};
    int k = 0;
    for (char c : text) {
        if (c == '/') {
            // Refusing a third slash here also keeps k inside the three-element arrays.
            if (++k > 2) return std::nullopt;
        } else if (is_digit(c)) {
            parts[k] = parts[k] * 10 + (c - '0');
            ++digits[k];
        } else if (c != ' ') {
            return std::nullopt;
        }
    }
    if (k != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return std::nullopt;
    int year = parts[2];
    if (digits[2] <= 2) year = year_of_two_digits(year);
    Date d = date_from_ymd(year, parts[0], parts[1]);
    if (d.empty()) return std::nullopt;
    return d;
}

// "999,999.99" gives width 9 and 2 decimals: the point takes a column, the comma none.
void numeric_mask_size(std::string_view mask, int& width, int& decimals) {
    width = 0;
    decimals = 0;
    bool after_point = false;
    for (char c : mask) {
        if (c == ',') continue;
        ++width;
        if (c == '.') {
            after_point = true;
        } else if (after_point) {
            ++decimals;
        }
    }
}

namespace {

// Formats the number without commas, then copies it in from the right, with d as the next unused
// character of digits. For 1234.5 in "999,999.99", digits has two blanks and "1234.50", and the
// result two blanks and "1,234.50".
std::string transform_number(double n, const Picture& p) {
    if (p.mask.empty()) return default_number_text(n);
    int width, decimals;
    numeric_mask_size(p.mask, width, decimals);
    std::string digits = number_text(n, width, decimals);
    // Lay the digits into the template from the right: commas only between digits.
    std::string out(p.mask.size(), ' ');
    int d = static_cast<int>(digits.size()) - 1;
    for (int i = static_cast<int>(p.mask.size()) - 1; i >= 0; --i) {
        const char m = p.mask[static_cast<std::size_t>(i)];
        if (m == ',') {
            bool more = d >= 0 && digits[static_cast<std::size_t>(d)] != ' ' &&
                        digits[static_cast<std::size_t>(d)] != '-';
            out[static_cast<std::size_t>(i)] = more ? ',' : ' ';
        } else if (is_mask_char(m, Type::Numeric) || m == '.') {
            out[static_cast<std::size_t>(i)] = d >= 0 ? digits[static_cast<std::size_t>(d--)] : ' ';
        } else {
            out[static_cast<std::size_t>(i)] = m;
        }
    }
    // A single '*' anywhere in the template fills the leading blanks: 1.5 in "**9.99" gives
    // "**1.50".
    if (p.mask.find('*') != std::string::npos) {
        for (auto& c : out) {
            if (c != ' ') break;
            c = '*';
        }
    }
    return out;
}

// The result is as long as the template: a short value is padded with blanks and a long one cut.
// Characters are not checked against the template, so a '9' shows whatever the value holds there.
std::string transform_text(const std::string& v, const Picture& p) {
    const bool up = p.has('!');
    if (p.mask.empty()) {
        std::string s = v;
        if (up)
            for (auto& c : s) c = upper(c);
        return s;
    }
    std::string out;
    std::size_t vi = 0;
    const bool insert_literals = p.has('R');
    for (std::size_t i = 0; i < p.mask.size(); ++i) {
        const char m = p.mask[i];
        if (is_mask_char(m, Type::Character)) {
            char c = vi < v.size() ? v[vi] : ' ';
            ++vi;
            if (up || upper(m) == '!') c = upper(c);
            out += c;
        } else {
            out += m;
            // Without "R" the value is taken to hold the literals too, so its character under one
            // is skipped. In "999-9999", "5551234" needs "R" to show as "555-1234"; without it the
            // '1' is lost under the dash.
            if (!insert_literals) ++vi;
        }
    }
    return out;
}

}  // namespace

std::string transform(const Value& value, const Picture& picture, const ExpressionOptions& options) {
    switch (value.type()) {
        case Type::Numeric: return transform_number(value.num(), picture);
        case Type::Date: return date_text(value.date(), options.century);
        case Type::Logical: {
            // Only the first template character is looked at, since a logical shows as a single
            // letter.
            const bool yes_no = picture.has('Y') ||
                                (!picture.mask.empty() && upper(picture.mask[0]) == 'Y');
            if (yes_no) return value.logical() ? "Y" : "N";
            return value.logical() ? "T" : "F";
        }
        case Type::Character:
        case Type::Memo: return transform_text(value.str(), picture);
        default: return {};
    }
}

}  // namespace tessaro::platform

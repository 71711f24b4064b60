/*
 * Implements the built-in functions an expression can call, plus helpers for rounding, reading
 * decimals and finding a text's type. The parser resolves a name once through find_builtin, checks
 * the argument count against the table row and keeps the row in the node; its run pointer later
 * receives evaluated arguments and the EvalContext. The functions index those arguments without a
 * bounds check, so the counts in kBuiltins must match what each function reads. Argument types are
 * checked here, at run time, and a mismatch ends in expression_fault. Clock, century setting and
 * record position come from the context.
 */
#include "platform/lang/expression_functions.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <ctime>

#include "platform/lang/date_names.h"
#include "platform/lang/expression_parser.h"
#include "platform/lang/variables.h"

namespace tessaro::platform {

namespace {

using Args = std::span<const Value>;

// The returned reference points into the caller's argument list, so it is good only while that
// list lives. The index is not checked: callers test a.size() before asking for an optional
// argument.
const std::string& text_arg(Args a, std::size_t i, const char* fn) {
    if (!a[i].is_string()) expression_fault(std::string("Type mismatch: ") + fn);
    return a[i].str();
}

double number_arg(Args a, std::size_t i, const char* fn) {
    if (!a[i].is_number()) expression_fault(std::string("Type mismatch: ") + fn);
    return a[i].num();
}

// A count or position argument: truncated and clamped so that no conversion overflows.
long long int_arg(Args a, std::size_t i, const char* fn) {
    double d = std::trunc(number_arg(a, i, fn));
    // std::clamp hands NaN through unchanged and casting NaN to an integer is undefined, so it is
    // caught first. Otherwise 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(d)) return 0;
    return static_cast<long long>(std::clamp(d, -1e15, 1e15));
}

Date date_arg(Args a, std::size_t i, const char* fn) {
    if (!a[i].is_date()) expression_fault(std::string("Type mismatch: ") + fn);
    return a[i].date();
}


std::string rtrim(std::string s) {
    // For a blank or empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so erase
    // clears everything without a special case.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string ltrim(const std::string& s) {
    const std::size_t p = s.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : s.substr(p);
}

pc::CivilTime now(const EvalContext& c) {
    if (c.now) return c.now();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return pc::CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec, 0, tm.tm_wday};
}

Value f_str(Args a, const EvalContext&) {
    const double n = number_arg(a, 0, "STR");
    const long long width = a.size() > 1 ? int_arg(a, 1, "STR") : 10;
    const long long dec = a.size() > 2 ? int_arg(a, 2, "STR") : 0;
    // Checked while still long long, so the casts to int below cannot change a value. Without the
    // optional arguments the field is 10 wide with no decimals.
    if (width < 1 || width > 255 || dec < 0 || dec > 15) expression_fault("Argument error: STR");
    return format_number(n, static_cast<int>(width), static_cast<int>(dec));
}

Value f_upper(Args a, const EvalContext&) {
    std::string s = text_arg(a, 0, "UPPER");
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

Value f_lower(Args a, const EvalContext&) {
    std::string s = text_arg(a, 0, "LOWER");
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

Value f_trim(Args a, const EvalContext&) { return rtrim(text_arg(a, 0, "TRIM")); }
Value f_ltrim(Args a, const EvalContext&) { return ltrim(text_arg(a, 0, "LTRIM")); }
Value f_alltrim(Args a, const EvalContext&) { return rtrim(ltrim(text_arg(a, 0, "ALLTRIM"))); }

Value f_substr(Args a, const EvalContext&) {
    const std::string& s = text_arg(a, 0, "SUBSTR");
    const long long len = static_cast<long long>(s.size());
    long long start = int_arg(a, 1, "SUBSTR");
    // For a text of 5, -2 becomes 5 - 2 + 1 = 4, the second character from the end; -9 would
    // become -3 and is raised to 1. The clamp in int_arg keeps this sum from overflowing.
    if (start < 0) start = std::max(1LL, len + start + 1);  // counted from the end
    if (start == 0) start = 1;
    if (start > len) return std::string();
    long long count = a.size() > 2 ? int_arg(a, 2, "SUBSTR") : len;
    if (count <= 0) return std::string();
    // Positions are 1-based, so from start 4 of 5 at most 5 - 4 + 1 = 2 characters remain; a
    // larger or omitted count is cut to that.
    count = std::min(count, len - start + 1);
    return s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

Value f_left(Args a, const EvalContext&) {
    const std::string& s = text_arg(a, 0, "LEFT");
    const long long n = int_arg(a, 1, "LEFT");
    if (n <= 0) return std::string();
    return s.substr(0, static_cast<std::size_t>(std::min<long long>(n, s.size())));
}

Value f_right(Args a, const EvalContext&) {
    const std::string& s = text_arg(a, 0, "RIGHT");
    const long long n = int_arg(a, 1, "RIGHT");
    if (n <= 0) return std::string();
    const std::size_t k = static_cast<std::size_t>(std::min<long long>(n, s.size()));
    return s.substr(s.size() - k);
}

Value f_space(Args a, const EvalContext&) {
    const long long n = int_arg(a, 0, "SPACE");
    if (n <= 0) return std::string();
    if (static_cast<unsigned long long>(n) > kMaxStringLength) expression_fault("String overflow");
    return std::string(static_cast<std::size_t>(n), ' ');
}

Value f_replicate(Args a, const EvalContext&) {
    const std::string& s = text_arg(a, 0, "REPLICATE");
    const long long n = int_arg(a, 1, "REPLICATE");
    if (n <= 0 || s.empty()) return std::string();
    // Dividing the limit avoids a product that could overflow, and the empty-text return above
    // keeps the divisor from being 0. With a 2-character text, 65535 / 2 allows 32767 copies.
    if (static_cast<unsigned long long>(n) > kMaxStringLength / s.size())
        expression_fault("String overflow");
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) out += s;
    return out;
}

Value f_at(Args a, const EvalContext&) {
    const std::string& needle = text_arg(a, 0, "AT");
    const std::string& hay = text_arg(a, 1, "AT");
    // std::string::find would report an empty needle at offset 0, which would come out as position
    // 1; here it counts as not found.
    if (needle.empty()) return 0;
    const std::size_t p = hay.find(needle);
    return p == std::string::npos ? 0 : static_cast<long long>(p) + 1;
}

Value f_len(Args a, const EvalContext&) {
    if (a[0].is_string()) return static_cast<long long>(a[0].str().size());
    // An array value whose pointer is null falls through to the fault, whereas f_empty treats it
    // as empty. expression_fault must not return, as nothing follows it.
    if (a[0].is_array() && a[0].arr()) return static_cast<long long>(a[0].arr()->size());
    expression_fault("Type mismatch: LEN");
}

Value f_dtoc(Args a, const EvalContext& c) {
    return format_date(date_arg(a, 0, "DTOC"), c.options.century);
}
Value f_ctod(Args a, const EvalContext&) { return parse_date(text_arg(a, 0, "CTOD")); }
Value f_dtos(Args a, const EvalContext&) { return date_key(date_arg(a, 0, "DTOS")); }

Value f_date(Args, const EvalContext& c) {
    const pc::CivilTime t = now(c);
    return date_from_ymd(t.year, t.month, t.day);
}

Value f_time(Args, const EvalContext& c) {
    const pc::CivilTime t = now(c);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100,
                  t.second % 100);
    return std::string(buf);
}

Value f_day(Args a, const EvalContext&) {
    int y, m, d;
    date_to_ymd(date_arg(a, 0, "DAY"), y, m, d);
    return d;
}
Value f_month(Args a, const EvalContext&) {
    int y, m, d;
    date_to_ymd(date_arg(a, 0, "MONTH"), y, m, d);
    return m;
}
Value f_year(Args a, const EvalContext&) {
    int y, m, d;
    date_to_ymd(date_arg(a, 0, "YEAR"), y, m, d);
    return y;
}
Value f_dow(Args a, const EvalContext&) { return date_weekday(date_arg(a, 0, "DOW")); }

Value f_cdow(Args a, const EvalContext&) {
    const int w = date_weekday(date_arg(a, 0, "CDOW"));
    return w == 0 ? std::string() : std::string(weekday_name(w - 1));
}

Value f_cmonth(Args a, const EvalContext&) {
    int y, m, d;
    date_to_ymd(date_arg(a, 0, "CMONTH"), y, m, d);
    return std::string(month_name(m));
}

Value f_val(Args a, const EvalContext&) {
    const std::string& s = text_arg(a, 0, "VAL");
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    bool negative = false;
    // The sign is consumed here and applied at the end because parse_decimal takes digits and a
    // point only. "  -12.5kg" skips the blanks, notes the minus, scans "12.5" and returns -12.5.
    if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
    std::size_t j = i;
    bool point = false;
    // A second point ends the number, so "1.2.3" reads as 1.2. With no digits the span is empty
    // and parse_decimal gives 0.
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || (s[j] == '.' && !point))) {
        point = point || s[j] == '.';
        ++j;
    }
    const double v = parse_decimal(std::string_view(s).substr(i, j - i));
    return negative ? -v : v;
}

Value f_int(Args a, const EvalContext&) { return std::trunc(number_arg(a, 0, "INT")); }
Value f_abs(Args a, const EvalContext&) { return std::fabs(number_arg(a, 0, "ABS")); }

Value f_round(Args a, const EvalContext&) {
    const double n = number_arg(a, 0, "ROUND");
    const long long d = int_arg(a, 1, "ROUND");
    if (d < -300 || d > 300) expression_fault("Argument error: ROUND");
    return round_half_away(n, static_cast<int>(d));
}

// Three-way comparison for f_max and f_min: -1, 0 or 1. Both values must share a type, and only
// numbers, dates and texts have an order here. Texts compare byte by byte, a prefix sorting before
// the longer text.
int order(const Value& x, const Value& y, const char* fn) {
    if (x.type() != y.type()) expression_fault(std::string("Type mismatch: ") + fn);
    if (x.is_number()) return x.num() < y.num() ? -1 : x.num() > y.num() ? 1 : 0;
    if (x.is_date()) return x.date() < y.date() ? -1 : x.date() > y.date() ? 1 : 0;
    if (x.is_string()) {
        const int c = x.str().compare(y.str());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    expression_fault(std::string("Type mismatch: ") + fn);
}

Value f_max(Args a, const EvalContext&) { return order(a[0], a[1], "MAX") >= 0 ? a[0] : a[1]; }
Value f_min(Args a, const EvalContext&) { return order(a[0], a[1], "MIN") <= 0 ? a[0] : a[1]; }

// The result takes the divisor's sign; a zero divisor gives the dividend back.
Value f_mod(Args a, const EvalContext&) {
    const double x = number_arg(a, 0, "MOD");
    const double y = number_arg(a, 1, "MOD");
    if (y == 0) return x;
    double r = std::fmod(x, y);
    // std::fmod takes the dividend's sign, so a remainder whose sign differs from the divisor's is
    // moved by one divisor: MOD(-7, 3) has -1 and becomes 2, MOD(7, -3) has 1 and becomes -2.
    if (r != 0 && ((r < 0) != (y < 0))) r += y;
    return r;
}

Value f_chr(Args a, const EvalContext&) {
    const long long n = int_arg(a, 0, "CHR");
    // Only the low 8 bits count: 321 gives 65 and -1 gives 255.
    return std::string(1, static_cast<char>(static_cast<unsigned char>(n & 0xFF)));
}

Value f_asc(Args a, const EvalContext&) {
    const std::string& s = text_arg(a, 0, "ASC");
    return s.empty() ? 0 : static_cast<int>(static_cast<unsigned char>(s[0]));
}

Value f_type(Args a, const EvalContext& c) { return type_of_text(text_arg(a, 0, "TYPE"), c); }

Value f_empty(Args a, const EvalContext&) {
    const Value& v = a[0];
    switch (v.type()) {
        case Type::Character:
            // Tabs and line ends count as blank here, though the trim functions remove only
            // spaces.
            return v.str().find_first_not_of(" \t\r\n") == std::string::npos;
        case Type::Numeric: return v.num() == 0;
        case Type::Logical: return !v.logical();
        case Type::Date: return v.date().empty();
        case Type::Array: return !v.arr() || v.arr()->empty();
        default: return true;
    }
}

// Without a field source in the context, the record functions answer 0 or false instead of
// faulting.
Value f_recno(Args, const EvalContext& c) { return c.fields ? c.fields->recno() : 0L; }
Value f_reccount(Args, const EvalContext& c) { return c.fields ? c.fields->reccount() : 0L; }
Value f_deleted(Args, const EvalContext& c) { return c.fields ? c.fields->deleted() : false; }
Value f_eof(Args, const EvalContext& c) { return c.fields ? c.fields->eof() : false; }
Value f_bof(Args, const EvalContext& c) { return c.fields ? c.fields->bof() : false; }
Value f_found(Args, const EvalContext& c) { return c.fields ? c.fields->found() : false; }

// Sorted by name for the binary search below.
const Builtin kBuiltins[] = {
    {"ABS", 1, 1, f_abs},         {"ALLTRIM", 1, 1, f_alltrim},
    {"ASC", 1, 1, f_asc},         {"AT", 2, 2, f_at},
    {"BOF", 0, 0, f_bof},         {"CDOW", 1, 1, f_cdow},
    {"CHR", 1, 1, f_chr},         {"CMONTH", 1, 1, f_cmonth},
    {"CTOD", 1, 1, f_ctod},       {"DATE", 0, 0, f_date},
    {"DAY", 1, 1, f_day},         {"DELETED", 0, 0, f_deleted},
    {"DOW", 1, 1, f_dow},         {"DTOC", 1, 1, f_dtoc},
    {"DTOS", 1, 1, f_dtos},       {"EMPTY", 1, 1, f_empty},
    {"EOF", 0, 0, f_eof},         {"FOUND", 0, 0, f_found},
    {"INT", 1, 1, f_int},         {"LASTREC", 0, 0, f_reccount},
    {"LEFT", 2, 2, f_left},       {"LEN", 1, 1, f_len},
    {"LOWER", 1, 1, f_lower},     {"LTRIM", 1, 1, f_ltrim},
    {"MAX", 2, 2, f_max},         {"MIN", 2, 2, f_min},
    {"MOD", 2, 2, f_mod},         {"MONTH", 1, 1, f_month},
    {"RECCOUNT", 0, 0, f_reccount}, {"RECNO", 0, 0, f_recno},
    {"REPLICATE", 2, 2, f_replicate}, {"RIGHT", 2, 2, f_right},
    {"ROUND", 2, 2, f_round},     {"RTRIM", 1, 1, f_trim},
    {"SPACE", 1, 1, f_space},     {"STR", 1, 3, f_str},
    {"SUBSTR", 2, 3, f_substr},   {"TIME", 0, 0, f_time},
    {"TRIM", 1, 1, f_trim},       {"TYPE", 1, 1, f_type},
    {"UPPER", 1, 1, f_upper},     {"VAL", 1, 1, f_val},
    {"YEAR", 1, 1, f_year},
};

}  // namespace

// The comparison is case-sensitive and relies on tokenize having upper-cased identifiers. The
// pointer refers to the static table, so a node can keep it without owning it.
const Builtin* find_builtin(std::string_view name) {
    const auto* end = std::end(kBuiltins);
    const auto* it = std::lower_bound(std::begin(kBuiltins), end, name,
                                      [](const Builtin& b, std::string_view n) { return b.name < n; });
    // lower_bound gives the first name not below the one sought, so "SUB" lands on SUBSTR; the
    // equality test turns that into null.
    return it != end && it->name == name ? it : nullptr;
}

double parse_decimal(std::string_view digits) {
    // A lone "." (VAL(".")) reads as 0.
    while (!digits.empty() && digits.back() == '.') digits.remove_suffix(1);
    if (digits.empty()) return 0;
    double v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                   std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(v))
        expression_fault("Numeric overflow");
    return r.ec == std::errc() ? v : 0;
}

double round_half_away(double n, int decimals) {
    if (!std::isfinite(n)) return n;
    const double scale = std::pow(10.0, std::abs(decimals));
    double scaled = decimals >= 0 ? std::fabs(n) * scale : std::fabs(n) / scale;
    if (!std::isfinite(scaled) || scaled >= 4503599627370496.0) return n;  // already whole
    double r = std::floor(scaled);
    // 1.005 * 100 is stored as about 100.49999999999999, just below the tie; the tolerance, which
    // grows with the scaled value, still lifts it to 101 and so to 1.01.
    if (scaled - r >= 0.5 - 4 * DBL_EPSILON * std::max(scaled, 1.0)) r += 1;
    r = decimals >= 0 ? r / scale : r * scale;
    return n < 0 ? -r : r;
}

std::string type_of_text(std::string_view text, const EvalContext& context) {
    // Spans both compiling and evaluating. It stands outside the try blocks, so a fault raised by
    // its construction would reach the caller instead of turning into a letter.
    NestedEvaluation nested;
    // Optional because the expression is built inside the first try block but used in the second;
    // the two blocks keep compile faults ("UE") apart from run-time faults ("U").
    std::optional<Expression> e;
    try {
        e = Expression::compile(context.variables ? expand_macros(text, *context.variables)
                                                  : std::string(text));
    } catch (const RuntimeFault&) {
        return "UE";
    }
    try {
        // Looked up in the tree before evaluating, so no procedure is run just to learn a type.
        // Even a call in an IIF branch that would not be taken gives "UI".
        if (calls_procedure(e->tree())) return "UI";
        const Value v = e->evaluate(context);
        return std::string(1, static_cast<char>(v.type()));
    } catch (const RuntimeFault&) {
        return "U";
    }
}

}  // namespace tessaro::platform

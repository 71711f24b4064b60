// The run time's values: character (CP437 bytes), numeric, logical, date, and arrays (shared,
// as the language passes them), with the undefined value for what does not exist.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaro::platform {

enum class Type : char {
    Undefined = 'U', Character = 'C', Numeric = 'N', Logical = 'L', Date = 'D', Memo = 'M',
    Array = 'A',
};

// A date as its Julian day number; 0 is the empty date ("  /  /  ").
struct Date {
    std::int32_t jdn = 0;
    bool empty() const { return jdn == 0; }
    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};
Date date_from_ymd(int year, int month, int day);  // empty when not a real date
void date_to_ymd(Date d, int& year, int& month, int& day);
int date_weekday(Date d);  // 1 Sunday .. 7 Saturday, 0 for the empty date

class Value;
using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;

class Value {
public:
    Value() = default;
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(double d) : v_(d) {}
    Value(int i) : v_(static_cast<double>(i)) {}
    Value(long i) : v_(static_cast<double>(i)) {}
    Value(long long i) : v_(static_cast<double>(i)) {}
    Value(bool b) : v_(b) {}
    Value(Date d) : v_(d) {}
    Value(ArrayRef a) : v_(std::move(a)) {}
    static Value array(std::size_t n) { return Value(std::make_shared<Array>(n, Value(false))); }

    Type type() const;
    bool is_undefined() const { return v_.index() == 0; }
    bool is_string() const { return std::holds_alternative<std::string>(v_); }
    bool is_number() const { return std::holds_alternative<double>(v_); }
    bool is_logical() const { return std::holds_alternative<bool>(v_); }
    bool is_date() const { return std::holds_alternative<Date>(v_); }
    bool is_array() const { return std::holds_alternative<ArrayRef>(v_); }

    // Neutral readings: "" / 0 / false / empty date / null when the value is another type.
    const std::string& str() const;
    double num() const;
    bool logical() const;
    Date date() const;
    const ArrayRef& arr() const;

    bool operator==(const Value& o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, std::string, double, bool, Date, ArrayRef> v_;
};

// How the run time writes and reads values as text (DTOC, CTOD, DTOS, STR).
// "mm/dd/yy", or "mm/dd/yyyy" with the century on; the empty date is "  /  /  " ("  /  /    ").
std::string format_date(Date d, bool century = false);
// The year a date text written with one or two year digits means, wherever the run time reads
// dates (CTOD, date fields): the hundred years from 1950 to 2049, so "89" is 1989 and "03" is
// 2003. Other years are typed with four digits (SET CENTURY shows them so).
constexpr int kCenturyWindowStart = 1950;
constexpr int year_of_two_digits(int yy) {
    return yy < kCenturyWindowStart % 100 ? 2000 + yy : 1900 + yy;
}
// Month, day and year from "mm/dd/yy" or "mm/dd/yyyy" (any non-digit separates the parts; a
// year of one or two digits as year_of_two_digits says). The empty date for a blank text or
// one that names no real day.
Date parse_date(std::string_view text);
// "yyyymmdd"; eight blanks for the empty date (index keys sort dates this way).
std::string date_key(Date d);
// Right-aligned in `width` characters with `decimals` places, rounded half away from zero;
// `width` asterisks when the number does not fit.
std::string format_number(double n, int width = 10, int decimals = 0);

}  // namespace tessaro::platform

#include "utilities/calculator.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "extlib/library.h"
#include "extlib/shared_variables.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "ui/sounds.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::utilities {

namespace {

using platform::Decimal;

constexpr int kDisplayRow = 3, kNumberCol = 51, kSignCol = 72, kAnswerCol = 65;
constexpr int kWidth = 15, kPlaces = 5;
constexpr std::string_view kMask = "999999999.99999";
constexpr platform::Var<std::string> kExact{"_CALCEXACT"};

std::string right_aligned(std::string s) {
    if (s.size() < static_cast<std::size_t>(kWidth))
        s.insert(0, static_cast<std::size_t>(kWidth) - s.size(), ' ');
    return s;
}

// Whether the mask shows the value as it is (to its five decimals).
bool fits_mask(const Decimal& v) {
    const Decimal r = v.rounded(kPlaces);
    if (r.is_zero() && !v.is_zero()) return false;
    return r.fixed(kPlaces).size() <= static_cast<std::size_t>(kWidth);
}

Decimal stored_result(const platform::Variables& vars) {
    const double d = vars.get(shared::kResult);
    if (auto exact = Decimal::parse(vars.get(kExact)); exact && exact->to_double() == d)
        return *exact;
    return Decimal::from_double(d);
}

void store_result(platform::Variables& vars, const Decimal& v) {
    vars.set(shared::kResult, v.to_double());
    vars.set(kExact, v.to_string());
}

struct Calculator {
    ui::Toolkit& tk;
    platform::Runtime& rt;
    platform::Screen& screen;
    platform::Variables& vars;
    Decimal result;

    explicit Calculator(ui::Toolkit& t)
        : tk(t),
          rt(t.runtime),
          screen(rt.screen()),
          vars(rt.variables()),
          result(stored_result(vars)) {}

    void set_result(const Decimal& v) {
        result = v;
        store_result(vars, v);
    }

    int last_key() const { return rt.keyboard().lastkey(); }

    // One field at the display's number place; the key that ended it is the last key.
    void read_field(platform::Value& value, std::string_view picture, int col = kNumberCol) {
        platform::FieldInput in(rt);
        in.get(kDisplayRow, col, platform::bind_value(value), picture);
        in.read();
    }

    // The user edits `offered`; what was typed, or `offered` when nothing was changed.
    Decimal edit_number(const Decimal& offered) {
        if (fits_mask(offered)) {
            const double shown = offered.rounded(kPlaces).to_double();
            platform::Value v(shown);
            read_field(v, kMask);
            if (v.num() == shown) return offered;
            return Decimal::from_double(v.num());
        }
        // A number the mask cannot show is offered in the form the display shows it.
        const std::string text = calculator_display(offered);
        for (;;) {
            platform::Value v(text);
            read_field(v, {});
            if (last_key() == ui::key::kEsc || v.str() == text) return offered;
            if (auto typed = Decimal::parse(v.str())) return *typed;
            ui::ISOUND(tk);
        }
    }

    Decimal amount() {
        platform::Value v(0.0);
        read_field(v, kMask);
        return Decimal::from_double(v.num());
    }

    void divide_by_zero() {
        ui::ISOUND(tk);
        screen.say(kDisplayRow, kNumberCol, "Divide by Zero ");
        platform::Value answer(std::string(" "));
        read_field(answer, {}, kAnswerCol);
    }

    void run() {
        screen.set_colour_string("w");
        set_result(edit_number(result));
        if (last_key() == ui::key::kEsc) return;
        for (;;) {
            screen.say(kDisplayRow, kNumberCol, calculator_display(result));
            platform::Value sign(std::string(" "));
            read_field(sign, "!", kSignCol);
            const char op =
                static_cast<char>(std::toupper(static_cast<unsigned char>(sign.str()[0])));
            if (std::string_view("+-*/%=").find(op) != std::string_view::npos) {
                const Decimal a = amount();
                // Esc abandons the step with the amount: the result stays as it was.
                if (last_key() == ui::key::kEsc) return;
                if (op == '/' && a.is_zero()) {
                    divide_by_zero();
                    continue;
                }
                switch (op) {
                    case '+': set_result(result + a); break;
                    case '-': set_result(result - a); break;
                    case '*': set_result(result * a); break;
                    case '/': set_result(*result.divided_by(a)); break;
                    case '%': set_result(*result.divided_by(Decimal(100))); break;
                    default: break;  // '=' shows the result again
                }
            } else if (op == 'C') {
                set_result(Decimal());
                set_result(edit_number(result));
            }
            if (last_key() == ui::key::kEsc) return;
            screen.set_colour_string("w");
        }
    }
};

void draw(ui::Toolkit& tk) {
    platform::Screen& screen = tk.runtime.screen();
    const platform::Variables& vars = tk.runtime.variables();
    const std::string mcalen = vars.get(shared::kMcalen);
    screen.set_colour_string(mcalen);
    ui::framed_window(tk, 1, 47, 17, 76, shared::kMcalen);
    screen.box(1, 47, 16, 76, platform::BoxStyle::Single);
    screen.set_colour_string(vars.get(shared::kStatus));
    screen.say(17, 47, "ESC=Exit" + std::string(22, ' '));
    screen.set_colour_string(mcalen);
    // The display: a line under it and the operator's place cut off at its right.
    screen.say(4, 48, std::string(28, '\xC4'));
    screen.say(2, 71, "\xB3");
    screen.say(3, 71, "\xB3");
    screen.say(1, 71, "\xC2");
    screen.say(4, 71, "\xC1");
    screen.say(4, 47, "\xC3");
    screen.say(4, 76, "\xB4");
    struct Face {
        int row, col, width;
    };
    struct Label {
        int row, col;
        std::string_view text;
    };
    static constexpr std::array<Face, 17> kFaces{{
        {6, 50, 5}, {6, 56, 5}, {6, 62, 5}, {6, 71, 3}, {8, 71, 3},
        {9, 50, 5}, {9, 56, 5}, {9, 62, 5}, {10, 71, 3},
        {12, 50, 5}, {12, 56, 5}, {12, 62, 5}, {12, 71, 3},
        {14, 50, 3}, {14, 55, 3}, {14, 60, 3}, {14, 65, 3},
    }};
    static constexpr std::array<Label, 17> kLabels{{
        {6, 52, "7"}, {6, 58, "8"}, {6, 64, "9"}, {6, 72, "+"}, {8, 72, "-"},
        {9, 52, "4"}, {9, 58, "5"}, {9, 64, "6"}, {10, 72, "/"},
        {12, 52, "1"}, {12, 58, "2"}, {12, 64, "3"}, {12, 72, "*"},
        {14, 50, "ESC"}, {14, 56, "="}, {14, 61, "%"}, {14, 66, "C"},
    }};
    screen.set_colour_string("");
    for (const Face& f : kFaces)
        screen.say(f.row, f.col, std::string(static_cast<std::size_t>(f.width), ' '));
    screen.set_colour_string("w/n");
    for (const Label& l : kLabels) screen.say(l.row, l.col, l.text);
    screen.say(14, 70, "\x11\xC4\xC4\xD9");
}

}  // namespace

std::string calculator_display(const Decimal& value) {
    if (fits_mask(value)) return right_aligned(value.fixed(kPlaces));
    for (int digits = kWidth - 1; digits >= 1; --digits) {
        std::string s = value.scientific(digits);
        if (s.size() <= static_cast<std::size_t>(kWidth)) return right_aligned(s);
    }
    return right_aligned(value.negative() ? "-Overflow" : "Overflow");
}

void CALC(ui::Toolkit& tk) {
    platform::ScopedCursor cursor(tk.runtime.settings(), tk.runtime.screen(), true);
    draw(tk);
    Calculator(tk).run();
    tk.runtime.screen().set_colour_string(tk.runtime.variables().get(shared::kScreen));
}

}  // namespace tessaro::utilities

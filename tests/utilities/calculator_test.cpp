// The desk calculator through its fields: the operator steps, the divide-by-zero refusal,
// clearing, the result kept between uses, and a display that is never silently wrong.
#include "utilities/calculator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extlib/shared_variables.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "ui/toolkit_harness.h"

namespace tessaro::utilities {
namespace {

using platform::Decimal;

class CalculatorTest : public ui::testing::ToolkitTest {
protected:
    CalculatorTest() {
        runtime_->settings().set_confirm(true);  // as the system runs
        set_var(shared::kResult, 0);
    }
    std::string display() const { return row_text(3, 51, 15); }
    void look(std::function<void()> f) {
        step([f = std::move(f)](pc::Machine&) { f(); });
    }
    // Types a field's text and leaves it with Enter.
    void enter(const std::string& text) {
        type(text);
        key("Enter");
    }
    double result() const { return runtime_->variables().get(shared::kResult); }
};

TEST_F(CalculatorTest, OperatorSteps) {
    struct Case {
        std::vector<std::string> fields;  // start, then operator and amount pairs
        const char* shown;
        double result;
    } cases[] = {
        {{"10", "/", "4"}, "        2.50000", 2.5},
        {{"0.1", "+", ".2"}, "        0.30000", 0.3},
        {{"50", "%", "7"}, "        0.50000", 0.5},        // the amount is not used
        {{"10", "%", "99"}, "        0.10000", 0.1},
        {{"0.00003", "/", "2"}, "        0.00002", 0.000015},  // half rounds up, as written
        {{"99999.99999", "+", "0.00001"}, "   100000.00000", 100000},
        {{"7", "-", "9.5"}, "       -2.50000", -2.5},
        {{"3", "*", "4", "=", "1"}, "       12.00000", 12},
        {{"7", "Q", "", "+", "1"}, "        8.00000", 8},  // another letter does nothing
        {{"999999999", "*", "999999999"}, " 9.99999998E+17", 999999998000000001.0},
        {{"1", "/", "3"}, "        0.33333", 1.0 / 3.0},
    };
    for (const Case& c : cases) {
        set_var(shared::kResult, 0);
        std::string shown;
        enter(c.fields[0]);
        for (std::size_t i = 1; i < c.fields.size(); i += 2) {
            enter(c.fields[i]);
            if (c.fields[i] != "Q") enter(c.fields[i + 1]);
        }
        look([&] { shown = display(); });
        key("Esc");  // in the operator field: the calculator ends, the result kept
        CALC(*tk_);
        EXPECT_EQ(shown, c.shown) << c.fields[0] << c.fields[1];
        EXPECT_DOUBLE_EQ(result(), c.result) << c.fields[0] << c.fields[1];
        EXPECT_EQ(console_.remaining(), 0u);
    }
}

TEST_F(CalculatorTest, DividingByZeroIsRefusedAndTheResultKept) {
    std::string message, after;
    enter("10");
    enter("/");
    enter("0");
    look([&] { message = display(); });
    key("Enter");  // the message's field
    look([&] { after = display(); });
    key("Esc");
    const std::size_t sounds_before = machine_->speaker.log().size();
    CALC(*tk_);
    EXPECT_EQ(message, "Divide by Zero ");
    EXPECT_EQ(after, "       10.00000");
    EXPECT_DOUBLE_EQ(result(), 10);
    EXPECT_GT(machine_->speaker.log().size(), sounds_before);
}

TEST_F(CalculatorTest, EscInTheAmountFieldLeavesTheResultAsItWas) {
    // Whatever the operator and whatever was typed, Esc abandons the step and ends the
    // calculator: no multiplication by 0, no divide-by-zero refusal, no percentage.
    const struct {
        const char* op;
        const char* typed;
    } cases[] = {{"*", ""}, {"*", "3"}, {"/", ""}, {"+", "5"}, {"-", ""}, {"%", ""}, {"=", "2"}};
    for (const auto& c : cases) {
        set_var(shared::kResult, 0);
        enter("1234");
        enter(c.op);
        type(c.typed);
        key("Esc");
        CALC(*tk_);
        EXPECT_DOUBLE_EQ(result(), 1234) << c.op << " " << c.typed;
        EXPECT_EQ(console_.remaining(), 0u) << c.op << " " << c.typed;
    }
}

TEST_F(CalculatorTest, CClearsAndAsksForANewStartingNumber) {
    std::string offered;
    enter("10");
    enter("C");
    look([&] { offered = display(); });
    enter("3");
    enter("+");
    enter("1");
    key("Esc");
    CALC(*tk_);
    EXPECT_EQ(offered, "        0.00000");
    EXPECT_DOUBLE_EQ(result(), 4);
}

TEST_F(CalculatorTest, TheResultIsOfferedAgainTheNextTime) {
    enter("12");
    key("Esc");
    CALC(*tk_);
    std::string offered;
    look([&] { offered = display(); });
    key("Esc");  // in the starting field: nothing changes
    CALC(*tk_);
    EXPECT_EQ(offered, "       12.00000");
    EXPECT_DOUBLE_EQ(result(), 12);

    // A result the mask cannot show is offered as the display shows it, and kept exactly.
    enter("999999999");
    enter("*");
    enter("999999999");
    key("Esc");
    CALC(*tk_);
    look([&] { offered = display(); });
    key("Enter");  // taken as it is
    enter("-");
    enter("1");
    key("Esc");
    CALC(*tk_);
    EXPECT_EQ(offered, " 9.99999998E+17");
    EXPECT_EQ(runtime_->variables().get_string("_CALCEXACT"), "999999998000000000");
}

TEST(CalculatorDisplay, FitsTheMaskOrSaysSoInExponentForm) {
    struct Case {
        const char* value;
        const char* shown;
    } cases[] = {
        {"0", "        0.00000"},
        {"2.5", "        2.50000"},
        {"999999999.99999", "999999999.99999"},
        {"-99999999.99999", "-99999999.99999"},
        {"0.000005", "        0.00001"},
        {"1000000000", "          1E+09"},
        {"-100000000", "         -1E+08"},
        {"0.000001", "          1E-06"},
        {"-0.0000012345", "    -1.2345E-06"},
        {"123456789012.5", " 1.23456789E+11"},
        {"1E-1000", "        1E-1000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calculator_display(*Decimal::parse(c.value)), c.shown) << c.value;
}

}  // namespace
}  // namespace tessaro::utilities

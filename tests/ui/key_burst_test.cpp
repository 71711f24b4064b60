// Keys a terminal delivers faster than a program reads them, taken the way the terminal back end
// takes them (its decoder, its key delivery, the machine's keystrokes) and read by a field:
// what one wake-up brings (a paste the terminal does not bracket, a fast link, a tool that
// types) reaches the field whole, however the bytes were cut up on the way.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "console/terminal/input_decoder.h"
#include "console/terminal/key_delivery.h"
#include "platform/io/field_input.h"
#include "platform/lang/variables.h"
#include "toolkit_harness.h"

namespace tessaro::ui::testing {
namespace {

namespace term = console::terminal;

class KeyBurstTest : public ToolkitTest {
protected:
    // The terminal's reads of one wake-up, all delivered before the system reads a key.
    void from_terminal(std::vector<std::string> reads) {
        step([reads](pc::Machine& m) {
            term::InputDecoder decoder;
            term::KeyDelivery delivery(
                m.keyboard, [&m](std::uint16_t w) { m.strike_key(w); }, [&m] { m.refuse_key(); });
            std::vector<term::InputEvent> events;
            for (const std::string& r : reads) decoder.feed(r, events);
            for (const term::InputEvent& e : events)
                if (const auto* k = std::get_if<term::KeyInput>(&e)) delivery.deliver(*k, 0);
        });
    }

    // A 50-character field read to its end.
    std::string read_field() {
        set_var("DESC", platform::Value(std::string(50, ' ')));
        platform::FieldInput input(*runtime_);
        input.say_get(11, 8, "Description:  ",
                      platform::bind_variable(runtime_->variables(), "DESC"));
        input.read();
        return runtime_->variables().get_string("DESC");
    }
};

std::vector<std::string> byte_by_byte(const std::string& s) {
    std::vector<std::string> reads;
    for (char c : s) reads.emplace_back(1, c);
    return reads;
}

TEST_F(KeyBurstTest, ABurstOfTypedKeysReachesAFieldWhole) {
    const std::string text = "Pasted description with forty characters";
    ASSERT_EQ(text.size(), 40u);
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::string field;
        std::size_t bells;
    };
    const Case cases[] = {
        {"in one read", {text + "\r"}, text, 0},
        {"byte by byte", byte_by_byte(text + "\r"), text, 0},
        {"as a bracketed paste", {"\x1b[200~" + text + "\x1b[201~\r"}, text, 0},
        {"with a character no key types", {"Pasted \xE2\x82\xAC description\r"},
         "Pasted  description", 1},
    };
    for (const Case& c : cases) {
        from_terminal(c.reads);
        const std::size_t sounds = machine_->speaker.log().size();
        const std::string got = read_field();
        EXPECT_EQ(got, c.field + std::string(50 - c.field.size(), ' ')) << c.what;
        EXPECT_EQ(machine_->speaker.log().size() - sounds, c.bells) << c.what;
        EXPECT_EQ(machine_->pending_keys(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace tessaro::ui::testing

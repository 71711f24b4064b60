// The video-type window: what it shows, what each way out does to the screen and FONT.MEM.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "extlib/font_set.h"
#include "extlib/fonts/glyph_tables.h"
#include "extlib/shared_variables.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"
#include "platform/tables/mem_file.h"
#include "utilities/procedures.h"
#include "utilities/video_type.h"
#include "utilities_fixture.h"

namespace tessaro::utilities::testing {
namespace {

class VideoTypeTest : public UtilitiesTest {
protected:
    // A known choice to start from; tests that need another one set it themselves.
    VideoTypeTest() { runtime_->variables().set(shared::kMx1, 1); }

    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    // MX_1 as FONT.MEM holds it; nothing when there is no file.
    std::optional<double> saved_choice() const {
        // An absent file and a file without MX_1 both give nothing. The count check also catches
        // other variables saved beside it; it is an EXPECT because gtest's ASSERT macros need a
        // function returning void.
        std::ifstream in(file("FONT.MEM"), std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream bytes;
        bytes << in.rdbuf();
        const auto entries = platform::MemFile::decode(bytes.str());
        EXPECT_EQ(entries.size(), 1u);
        for (const auto& e : entries)
            if (e.name == "MX_1") return e.value.num();
        return std::nullopt;
    }
    void save_choice(int choice) {
        // A separate set of variables, so that writing the file leaves the run time's own MX_1
        // alone.
        platform::Variables v;
        v.set("MX_1", choice);  // as the file is on disk
        platform::MemFile::save(file("FONT.MEM").string(), v, "MX_1");
    }
    // The glyphs lie one after another, one byte for each line of a character: at 16 lines, 'A'
    // (65) takes bytes 1040 to 1055.
    std::vector<std::uint8_t> glyph(int code) const {
        const int h = machine_->video.char_height();
        auto g = machine_->video.glyphs();
        return {g.begin() + code * h, g.begin() + (code + 1) * h};
    }
};

TEST_F(VideoTypeTest, ShowsTwoColumnsOfItemsInASingleFrameOverAShadowedWindow) {
    std::string left_top, right_bottom;
    step([&](pc::Machine&) {
        left_top = row_text(4, 11, 20);
        right_bottom = row_text(15, 35, 20);
    });
    key("Esc");
    utilities::FONT(*tk_);
    EXPECT_EQ(left_top, "1. 80X25 CGA/EGA/VGA");
    EXPECT_EQ(right_bottom, "X. Exit             ");
    // Read after FONT has returned, so these checks also rely on the window staying on the screen
    // when it is left.
    EXPECT_EQ(row_text(15, 11, 20), "I. Legend           ");
    EXPECT_EQ(row_text(4, 35, 20), "J. Percy            ");
    EXPECT_EQ(row_text(3, 10, 1), "\xDA");
    EXPECT_EQ(row_text(16, 55, 1), "\xD9");
    // The low four bits of an attribute are the foreground colour; 8 is dark grey.
    EXPECT_EQ(attr(17, 30) & 0x0F, 0x08);  // the shadow below the window
}

// The ways out that change nothing: the screen keeps its rows and font, FONT.MEM its choice.
TEST_F(VideoTypeTest, EscExitAndTheSideKeysChangeNothing) {
    // The last way moves the highlight twice before Esc: moving alone must not count as choosing.
    const std::vector<std::string> ways_out[] = {{"Esc"}, {"X"}, {"x"}, {"Left"}, {"Right"},
                                                 {"Down", "Down", "Esc"}};
    for (const auto& keys_pressed : ways_out) {
        // File, variable and screen are brought to the same choice, 2, before each way out. The
        // row count is asserted because the later checks would prove nothing if the screen had not
        // started at 43 rows.
        save_choice(2);
        runtime_->variables().set(shared::kMx1, 2);
        extlib::FONT_SET(*lib_);
        ASSERT_EQ(machine_->video.rows(), 43);
        keys(keys_pressed);
        utilities::FONT(*tk_);
        EXPECT_EQ(saved_choice(), 2) << keys_pressed.front();
        EXPECT_EQ(machine_->video.rows(), 43) << keys_pressed.front();
        EXPECT_EQ(runtime_->variables().get(shared::kVmode), 2) << keys_pressed.front();
    }
    // With no file to begin with, leaving must not create one either.
    std::filesystem::remove(file("FONT.MEM"));
    key("Esc");
    utilities::FONT(*tk_);
    EXPECT_FALSE(std::filesystem::exists(file("FONT.MEM")));
}

TEST_F(VideoTypeTest, EachKindOfChoiceIsAppliedAndSaved) {
    struct Case {
        std::vector<std::string> keys;
        int choice, rows, char_height;
    };
    // The order matters, as each case starts from the screen and choice the one before it left:
    // the two Ups reach 13 only from 15. Letters carry on the numbering, so K is 14, L is 15 and T
    // is 23.
    const Case cases[] = {
        {{"2"}, 2, 43, 8},
        {{"3"}, 3, 50, 8},
        {{"k"}, 14, 25, 14},     // Park Avenue, from 50 rows: 25 rows of 14-line characters
        {{"T"}, 23, 25, 16},     // the reset: the VGA's own 16-line characters
        {{"L"}, 15, 25, 16},     // the 3270 font keeps the VGA's 16 lines
        {{"Up", "Up", "Enter"}, 13, 25, 16},  // from the 3270 item (15) up to Percy
        {{"1"}, 1, 25, 16},
    };
    for (const Case& c : cases) {
        keys(c.keys);
        utilities::FONT(*tk_);
        EXPECT_EQ(saved_choice(), c.choice) << c.keys.front();
        EXPECT_EQ(runtime_->variables().get(shared::kMx1), c.choice) << c.keys.front();
        EXPECT_EQ(machine_->video.rows(), c.rows) << c.keys.front();
        EXPECT_EQ(machine_->video.char_height(), c.char_height) << c.keys.front();
        // Choices 4 to 22 have a glyph table, with 4 at index 0, so 14 uses index 10. The others
        // are checked by rows and character height alone.
        if (c.choice >= 4 && c.choice <= 22) {
            const auto& t = *extlib::fonts::all_tables()[static_cast<std::size_t>(c.choice - 4)];
            auto rows = t.rows(c.char_height);
            // A table starts at its own first character, so the offset counts from there: in one
            // starting at 32, with 14-line characters, 'A' begins at byte 33 * 14 = 462.
            const auto at = static_cast<std::ptrdiff_t>(('A' - t.first) * c.char_height);
            EXPECT_EQ(glyph('A'), std::vector<std::uint8_t>(rows.begin() + at,
                                                            rows.begin() + at + c.char_height))
                << c.keys.front();
        }
    }
}

TEST_F(VideoTypeTest, OtherScreensReachItByItsName) {
    utilities::define_procedures(*tk_);
    // Queued first, because the call below returns only once the window has been left.
    key("3");
    runtime_->procedures().call("FONT", {});
    EXPECT_EQ(saved_choice(), 3);
    EXPECT_EQ(machine_->video.rows(), 50);
}

}  // namespace
}  // namespace tessaro::utilities::testing

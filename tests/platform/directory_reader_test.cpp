// The directory listing that fills arrays: names, sizes, dates, times and attribute letters.
#include "platform/directory_reader.h"

#include <gtest/gtest.h>

using namespace tessaro::platform;
namespace attr = tessaro::pc::attr;

namespace {

TEST(DirectoryReader, AttributeLettersInTheirOrder) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, ""},
        {attr::kReadOnly | attr::kArchive, "RA"},
        {attr::kHidden | attr::kSystem, "HS"},
        {attr::kDirectory | attr::kHidden | attr::kReadOnly, "RHD"},
        {0x3F & ~attr::kVolume, "RHSDA"},
    };
    for (auto& [bits, letters] : cases) EXPECT_EQ(attribute_letters(bits), letters);
}

TEST(DirectoryReader, ListingAndArrays) {
    tessaro::pc::DirEntry a{"..", attr::kDirectory, 0, 1989, 12, 19, 9, 5, 0, ""};
    tessaro::pc::DirEntry b{"a long name.text", attr::kArchive, 123456789, 2026, 2, 28, 23, 59, 7, ""};
    tessaro::pc::DirEntry v{"LABEL", attr::kVolume, 0, 1990, 1, 1, 0, 0, 0, ""};
    auto l = listing_from_entries({a, v, b});
    ASSERT_EQ(l.size(), 2u);  // the volume label is no file
    EXPECT_EQ(l.names[1], "a long name.text");
    EXPECT_EQ(l.sizes[1], 123456789.0);
    EXPECT_EQ(l.dates[0], date_from_ymd(1989, 12, 19));
    EXPECT_EQ(l.times[0], "09:05:00");
    EXPECT_EQ(l.times[1], "23:59:07");
    EXPECT_EQ(l.attributes[0], "D");
    auto names = Value::array(1).arr();
    auto times = Value::array(3).arr();
    EXPECT_EQ(fill_directory_arrays(l, names, nullptr, nullptr, times, nullptr), 2);
    EXPECT_EQ((*names)[0].str(), "..");  // as many as the array holds
    EXPECT_EQ((*times)[1].str(), "23:59:07");
    EXPECT_TRUE((*times)[2].is_logical());  // untouched
}

}  // namespace

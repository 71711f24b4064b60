// What the program form stores for its password field: the stored value kept when the field
// is left alone, anything typed hashed, an emptied field as no password.
#include <gtest/gtest.h>

#include <string>

#include "app/maintenance.h"
#include "platform/tables/password_hash.h"

namespace tessaro::app {
namespace {

const std::string kBlank(15, ' ');
const std::string kHashed = platform::password_field_value("SECRET", {1, 2, 3});

struct Case {
    const char* what;
    std::string stored;
    std::string edited;           // the field's contents when the form is accepted
    std::string opens;            // a password the stored result accepts
    bool same_as_stored = false;  // the stored value is kept byte for byte
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class PasswordField : public ::testing::TestWithParam<Case> {};

TEST_P(PasswordField, StoresWhatWasMeant) {
    const Case& c = GetParam();
    const std::string result = password_after_form(c.stored, c.edited);
    EXPECT_EQ(result.size(), 15u);
    if (c.same_as_stored) {
        EXPECT_EQ(result, c.stored);
    }
    EXPECT_TRUE(platform::password_matches(result, c.opens));
    if (!platform::password_is_blank(result)) {
        EXPECT_TRUE(platform::password_is_hashed(result) || c.same_as_stored);
        EXPECT_FALSE(platform::password_matches(result, kBlank));
    }
}

std::string placeholder_with(std::string typed_at_end) {
    std::string s = password_placeholder(kHashed);
    return s.substr(0, 15 - typed_at_end.size()) + typed_at_end;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PasswordField,
    ::testing::Values(
        Case{"no password, left empty", kBlank, kBlank, "", true},
        Case{"no password, one typed", kBlank, "ABC" + std::string(12, ' '), "ABC"},
        Case{"a hash left alone stays that hash", kHashed, password_placeholder(kHashed), "SECRET", true},
        Case{"an older clear entry left alone", "OLD" + std::string(12, ' '),
             password_placeholder("OLD"), "OLD", true},
        Case{"a new one typed over a hash", kHashed, "NEW" + std::string(12, ' '), "NEW"},
        Case{"a new one typed over an older entry", "OLD" + std::string(12, ' '),
             "NEW" + std::string(12, ' '), "NEW"},
        Case{"the field emptied removes it", kHashed, kBlank, ""},
        Case{"typed after the mask characters", kHashed, placeholder_with("XY"), "XY"}));

TEST(PasswordField, APlaceholderShowsNothingOfTheStoredValue) {
    EXPECT_EQ(password_placeholder(kBlank), kBlank);
    EXPECT_EQ(password_placeholder(kHashed), password_placeholder("A" + std::string(14, ' ')));
    for (char c : password_placeholder(kHashed)) EXPECT_LT(static_cast<unsigned char>(c), 32);
}

}  // namespace
}  // namespace tessaro::app

/*
 * Checks the hashing primitives against known digests, then the fixed-width password field built
 * on top of them. A stored value is either blank, meaning no password, or a marked hash, or an
 * older unmarked entry compared as text, and matching has to handle all three. Padding spaces are
 * ignored when passwords are compared, but case is not.
 */
#include "platform/tables/password_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaro::platform {
namespace {

// Turns each byte into two lower-case digits, high half first, so 0xE3 gives "e3" and 32 bytes
// give 64 characters.
std::string hex(const std::array<std::uint8_t, 32>& a) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : a) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(PasswordHash, PrimitivesMatchPublishedVectors) {
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two-block padding case (56 bytes).
    EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // RFC 4231 case 2.
    EXPECT_EQ(hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // RFC 7914 section 11 (PBKDF2-HMAC-SHA256, first block).
    EXPECT_EQ(hex(pbkdf2_sha256("passwd", "salt", 1)).substr(0, 32),
              "55ac046e56e3089fec1691c22544b605");
    EXPECT_EQ(hex(pbkdf2_sha256("password", "salt", 2)),
              "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    // Counts above 1 exercise the loop that feeds each round into the next, which a single round
    // cannot show.
    EXPECT_EQ(hex(pbkdf2_sha256("password", "salt", 4096)),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
}

TEST(PasswordHash, StoredFormFitsTheFieldAndIsNotTheClearText) {
    // The salt is given, so the stored text is the same on every run.
    std::string stored = password_field_value("SECRET         ", {1, 2, 3});
    ASSERT_EQ(stored.size(), kPasswordFieldWidth);
    EXPECT_EQ(stored[0], kPasswordHashMark);
    EXPECT_EQ(stored.find("SECRET"), std::string::npos);
    EXPECT_EQ(stored.find(' '), std::string::npos);
    // Without lower-case letters the stored value is unchanged if the field is ever upper-cased.
    for (char c : stored.substr(1)) EXPECT_FALSE(c >= 'a' && c <= 'z');
    EXPECT_TRUE(password_is_hashed(stored));
    EXPECT_FALSE(password_is_blank(stored));
}

TEST(PasswordHash, SaltMakesEqualPasswordsDiffer) {
    // The two salts differ only in their last byte.
    EXPECT_NE(password_field_value("SECRET", {1, 2, 3}), password_field_value("SECRET", {1, 2, 4}));
    // With no salt given, each call picks its own, so even the same call repeated gives another
    // value.
    EXPECT_NE(password_field_value("SECRET"), password_field_value("SECRET"));
}

TEST(PasswordHash, Matching) {
    // Made once and shared by the cases, because a second call would use another salt and give a
    // different text.
    std::string stored = password_field_value("SECRET");
    struct Case {
        std::string stored, typed;
        bool match;
    } cases[] = {
        {stored, "SECRET", true},
        {stored, "SECRET         ", true},  // padding of the input field
        {stored, "SECRE", false},
        {stored, "SECRET1", false},
        {stored, "secret", false},  // callers upper-case the input first
        {stored, "               ", false},
        {"               ", "               ", true},  // no password
        {"               ", "X", false},
        {"OLDPASS        ", "OLDPASS", true},  // an older, unmarked entry
        {"OLDPASS        ", "OLDPAS", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(password_matches(c.stored, c.typed), c.match) << c.typed;
    }
}

TEST(PasswordHash, BlankInputStoresNoPassword) {
    // Blank input gives fifteen spaces, not a hash of nothing, so password_is_blank can recognise
    // it.
    EXPECT_EQ(password_field_value("               "), std::string(15, ' '));
    EXPECT_EQ(password_field_value(""), std::string(15, ' '));
    EXPECT_TRUE(password_is_blank(std::string(15, ' ')));
    // Text without the leading mark counts as an older entry, not as a hash.
    EXPECT_FALSE(password_is_hashed("OLDPASS        "));
}

}  // namespace
}  // namespace tessaro::platform

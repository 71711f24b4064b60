// Variables named by descriptors: which names a descriptor accepts, numbered families, and
// the store's typed members (what they read from a variable of another type, what they
// refuse to compile).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/lang/variable_name.h"
#include "platform/lang/variables.h"

namespace tessaro::platform {
namespace {

// Numbers are not logicals nor logicals numbers, though C++ would convert either.
static_assert(StorableAs<bool, bool>);
static_assert(!StorableAs<bool, int>);
static_assert(!StorableAs<double, bool>);
static_assert(!StorableAs<double, char>);
static_assert(StorableAs<double, int>);
static_assert(StorableAs<double, long>);
static_assert(StorableAs<std::string, const char*>);
static_assert(StorableAs<std::string, std::string_view>);
static_assert(!StorableAs<std::string, double>);
static_assert(!StorableAs<Date, double>);
static_assert(StorableAs<Date, Date>);

TEST(VariableName, OnlyNamesAsTheStoreKeepsThem) {
    const struct {
        const char* name;
        bool stored;
    } cases[] = {
        {"COUNT", true},        {"_PRIVATE", true},      {"X1", true},
        {"TEN_CHARS_", true},   {"ELEVEN_CHAR", false},  {"", false},
        {"lower", false},       {"Mixed", false},        {"1ST", false},
        {"A-B", false},         {"A B", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_stored_name(c.name), c.stored) << c.name;
}

TEST(VariableName, FamiliesNumberTheirMembersAndRefuseOthers) {
    constexpr VarFamily<double> slots{"SLOT", 1, 12};
    EXPECT_EQ(slots[1].name(), "SLOT1");
    EXPECT_EQ(slots[12].name(), "SLOT12");
    EXPECT_EQ(slots.pattern(), "SLOT*");
    EXPECT_THROW(slots[0], std::out_of_range);
    EXPECT_THROW(slots[13], std::out_of_range);

    Variables v;
    v.set(slots[3], 7);
    EXPECT_EQ(v.get_number("SLOT3"), 7);
    EXPECT_EQ(v.matching(slots.pattern()), std::vector<std::string>{"SLOT3"});
}

TEST(VariableName, TypedMembersReadTheNeutralValueOfAnotherType) {
    constexpr Var<double> count{"COUNT"};
    constexpr Var<bool> flag{"FLAG"};
    constexpr Var<std::string> text{"TEXT"};
    constexpr Var<Date> day{"DAY"};
    Variables v;
    // Missing: all neutral, and nothing made by reading.
    EXPECT_EQ(v.get(count), 0);
    EXPECT_FALSE(v.get(flag));
    EXPECT_EQ(v.get(text), "");
    EXPECT_TRUE(v.get(day).empty());
    EXPECT_EQ(v.size(), 0u);

    // The names given to a typed read by hand hold values of other types.
    v.set("COUNT", "twelve");
    v.set("FLAG", 1);
    v.set("TEXT", true);
    v.set("DAY", 3);
    EXPECT_EQ(v.get(count), 0);
    EXPECT_FALSE(v.get(flag));
    EXPECT_EQ(v.get(text), "");
    EXPECT_TRUE(v.get(day).empty());

    v.set(count, 12);
    v.set(flag, true);
    v.set(text, std::string("twelve"));
    v.set(day, date_from_ymd(1989, 12, 19));
    EXPECT_EQ(v.get(count), 12);
    EXPECT_TRUE(v.get(flag));
    EXPECT_EQ(v.get(text), "twelve");
    EXPECT_EQ(v.get(day), date_from_ymd(1989, 12, 19));
    EXPECT_EQ(v.get("count").type(), Type::Numeric);
}

TEST(VariableName, RefMakesAPublicDeclarationAndKeepsWhatExists) {
    constexpr Var<double> last{"LAST"};
    Variables v;
    EXPECT_EQ(v.ref(last), Value(false));
    v.set(last, 24);
    EXPECT_EQ(v.ref(last), Value(24));
    EXPECT_TRUE(v.release(last));
    EXPECT_FALSE(v.exists(last));
}

}  // namespace
}  // namespace tessaro::platform

/*
 * Exercises the variable store: how names are folded and cut, typed reading, creation order,
 * references, storage limits and wildcard selection. Each test builds its own store, so none
 * depends on another. Creation order is checked through the name lists, which also show what a
 * release left behind.
 */
#include <gtest/gtest.h>

#include "platform/lang/error.h"
#include "platform/lang/variables.h"

namespace tessaro::platform {
namespace {

TEST(Variables, NamesIgnoreCaseAndCountTenCharacters) {
    Variables v;
    v.set("Screen", "w/b");
    EXPECT_EQ(v.get_string("SCREEN"), "w/b");
    EXPECT_EQ(v.get_string("screen"), "w/b");
    // Cut to its first ten characters, this is stored as MX_PALETTE, so the later set of
    // mx_palette_two overwrites it and the size stays 2.
    v.set("MX_PALETTE_ONE", 1);
    EXPECT_TRUE(v.exists("mx_palette"));
    EXPECT_TRUE(v.exists("MX_PALETTE_TWO"));  // same first ten characters: the same variable
    v.set("mx_palette_two", 2);
    EXPECT_EQ(v.get_number("MX_PALETTE"), 2);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v.names(), (std::vector<std::string>{"SCREEN", "MX_PALETTE"}));
}

TEST(Variables, TypedReadingsAreNeutralWhenMissingOrOfAnotherType) {
    Variables v;
    v.set("N", 5);
    v.set("D", date_from_ymd(1989, 12, 19));
    v.set("L", true);
    EXPECT_EQ(v.get_number("N"), 5);
    EXPECT_TRUE(v.get_logical("L"));
    EXPECT_EQ(v.get_date("D"), date_from_ymd(1989, 12, 19));
    EXPECT_EQ(v.get_string("N"), "");
    EXPECT_EQ(v.get_number("NOSUCH"), 0);
    // A number is not read as a logical: N holds 5 and still gives false.
    EXPECT_FALSE(v.get_logical("N"));
    EXPECT_TRUE(v.get_date("NOSUCH").empty());
    EXPECT_TRUE(v.get("NOSUCH").is_undefined());
    EXPECT_EQ(v.find("NOSUCH"), nullptr);
}

TEST(Variables, ReassignmentKeepsCreationOrderAndReleaseForgets) {
    Variables v;
    v.set("A", 1);
    v.set("B", 2);
    v.set("C", 3);
    v.set("a", "text");  // a new type, the same place
    EXPECT_EQ(v.names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(v.release("b"));
    EXPECT_FALSE(v.release("B"));
    v.set("B", 4);  // created again: now the newest
    EXPECT_EQ(v.names(), (std::vector<std::string>{"A", "C", "B"}));
}

TEST(Variables, ReferencesSurviveOtherVariablesComingAndGoing) {
    Variables v;
    // The reference is kept while 200 variables are added and released, so the store must not move
    // a value once it is created.
    Value& top = v.ref("MX_TR1");
    EXPECT_TRUE(top.is_logical());  // created as .F.
    top = Value(6);
    for (int i = 0; i < 200; ++i) v.set("T" + std::to_string(i), i);
    // A pattern has to match from the start of the name, so MX_TR1 stays although it contains a T.
    v.release_matching("T*");
    top = Value(7);
    EXPECT_EQ(v.get_number("MX_TR1"), 7);
    // Comparing addresses shows that it is the same value, not an equal copy made in the meantime.
    EXPECT_EQ(&v.ref("mx_tr1"), &top);
}

TEST(Variables, RefusesWhatCannotBeStored) {
    Variables v;
    EXPECT_THROW(v.set("", 1), RuntimeFault);
    EXPECT_THROW(v.set("X", Value()), RuntimeFault);
    EXPECT_THROW(v.declare_array("A", 0), RuntimeFault);
    EXPECT_THROW(v.declare_array("A", kMaxArrayElements + 1), RuntimeFault);
    // The limit holds for arrays built elsewhere too, not only for those that declare_array makes.
    EXPECT_THROW(v.set("A", Value(std::make_shared<Array>(kMaxArrayElements + 1))), RuntimeFault);
    // A refused declaration or assignment must leave no half-made variable behind.
    EXPECT_FALSE(v.exists("A"));
    // The limit itself is allowed; only one element more is refused.
    ArrayRef a = v.declare_array("A", kMaxArrayElements);
    EXPECT_EQ(a->size(), kMaxArrayElements);
    (*a)[0] = Value("first");
    EXPECT_EQ(v.get("A").arr()->at(0).str(), "first");  // arrays are shared, not copied
}

TEST(VariablePatterns, WildcardsMatchTheStoredName) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"MX_*", "MX_TR1", true},        {"MX_*", "mx_bc7", true},     {"MX_*", "MX_", true},
        {"MX_*", "MXTR1", false},        {"MX_PAL*", "MX_PAL0", true}, {"MX_PAL*", "MX_TR1", false},
        {"O_EXT", "O_EXT", true},        {"O_EXT", "O_EXTRA", false},  {"Q_PORT", "q_port", true},
        {"*", "ANYTHING", true},         {"?", "A", true},             {"?", "AB", false},
        {"MX_??1", "MX_TR1", true},      {"MX_??1", "MX_TR2", false},  {"*1", "MX_TR1", true},
        {"*_*_*", "A_B_C", true},        {"*_*_*", "A_BC", false},     {"", "A", false},
        {"a*c", "ABBBC", true},          {"a*c", "ABBBD", false},      {"**", "", true},
        {"MX_TR1XYZ", "MX_TR1", false},  {"LONGNAME12", "longname1234", true},
    };
    // A star may stand for nothing, so MX_* matches MX_, while a question mark needs exactly one
    // character. Both sides are cut to ten characters and folded, which is why LONGNAME12 matches
    // longname1234. MX_TR1XYZ has only nine, so nothing is cut and it does not match.
    for (const Case& c : cases)
        EXPECT_EQ(variable_name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(VariablePatterns, SelectAndReleaseLikeOrExcept) {
    Variables v;
    for (const char* n : {"MX_TR1", "SCREEN", "MX_PAL0", "O_EXT", "MX_1", "MX_PAL1"}) v.set(n, 1);
    EXPECT_EQ(v.matching("MX_*"),
              (std::vector<std::string>{"MX_TR1", "MX_PAL0", "MX_1", "MX_PAL1"}));
    // The false turns the selection round: what does not match is taken, still in creation order.
    EXPECT_EQ(v.matching("MX_*", false), (std::vector<std::string>{"SCREEN", "O_EXT"}));
    EXPECT_EQ(v.release_matching("MX_PAL*"), 2u);
    EXPECT_EQ(v.names(), (std::vector<std::string>{"MX_TR1", "SCREEN", "O_EXT", "MX_1"}));
    // Releases everything except the matching names, here SCREEN and O_EXT, and returns how many
    // went.
    EXPECT_EQ(v.release_matching("MX_*", false), 2u);
    EXPECT_EQ(v.names(), (std::vector<std::string>{"MX_TR1", "MX_1"}));
    EXPECT_EQ(v.release_matching("*"), 2u);
    EXPECT_EQ(v.size(), 0u);
}

}  // namespace
}  // namespace tessaro::platform

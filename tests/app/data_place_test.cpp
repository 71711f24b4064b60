// Which directory holds the data files, from what the host tells: the option, TESSARO_HOME,
// a current directory fit for data, the XDG data directory, the home directory.
#include <gtest/gtest.h>

#include "app/data_place.h"
#include "support/scoped_env.h"

namespace tessaro::app {
namespace {

// `directory` is the whole expected path, compared as text, so a stray slash or "." in the result
// fails the row.
struct PlaceCase {
    const char* what;
    DataPlaceFacts facts;
    const char* directory;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

// The common starting point: home is /home/me, and the option, TESSARO_HOME and the XDG directory
// are left unset for with() to fill in.
DataPlaceFacts facts(std::string cwd, bool has_list, bool writable) {
    DataPlaceFacts f;
    f.cwd = std::move(cwd);
    f.home = "/home/me";
    f.cwd_has_program_list = has_list;
    f.cwd_writable = writable;
    return f;
}

// Works on its own copy and overwrites all three fields, so an argument left out or empty clears
// what was there.
DataPlaceFacts with(DataPlaceFacts f, std::string option, std::string tessaro_home,
                    std::string xdg = {}) {
    f.option = std::move(option);
    f.tessaro_home = std::move(tessaro_home);
    f.xdg_data_home = std::move(xdg);
    return f;
}

DataPlaceFacts homeless(DataPlaceFacts f) {
    f.home.clear();
    return f;
}

class ChooseDataPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ChooseDataPlace, TakesTheFirstThatApplies) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(choose_data_place(c.facts).directory, c.directory);
    // Whatever rule decides, the result must also carry a reason.
    EXPECT_FALSE(choose_data_place(c.facts).why.empty());
}

// Rows run from the strongest rule to the weakest. A relative option is joined to the current
// directory and tidied: /work with "data/./menu/" gives /work/data/menu. A program list keeps the
// data here even in a read-only directory or in the home directory; being writable is enough
// elsewhere, but not in the home directory or the root. After that comes an absolute XDG directory
// with "tessaro" added, then the place under home, and without a home the current directory.
INSTANTIATE_TEST_SUITE_P(
    Places, ChooseDataPlace,
    ::testing::Values(
        PlaceCase{"the option over everything",
                  with(facts("/work", true, true), "/srv/menu", "/elsewhere"), "/srv/menu"},
        PlaceCase{"a relative option from the current directory",
                  with(facts("/work", false, true), "data/./menu/", ""), "/work/data/menu"},
        PlaceCase{"TESSARO_HOME over the current directory",
                  with(facts("/work", true, true), "", "/srv/menu"), "/srv/menu"},
        PlaceCase{"a program list here keeps the data here", facts("/srv/ro", true, false), "/srv/ro"},
        PlaceCase{"a program list in the home directory too", facts("/home/me", true, true), "/home/me"},
        PlaceCase{"a writable directory of its own", facts("/home/me/work", false, true),
                  "/home/me/work"},
        PlaceCase{"not the home directory", facts("/home/me", false, true),
                  "/home/me/.local/share/tessaro"},
        PlaceCase{"not the root, even writable", facts("/", false, true),
                  "/home/me/.local/share/tessaro"},
        PlaceCase{"not a directory that cannot be written", facts("/usr/share", false, false),
                  "/home/me/.local/share/tessaro"},
        PlaceCase{"XDG_DATA_HOME", with(facts("/", false, false), "", "", "/home/me/data/"),
                  "/home/me/data/tessaro"},
        PlaceCase{"a relative XDG_DATA_HOME is ignored",
                  with(facts("/", false, false), "", "", "data"), "/home/me/.local/share/tessaro"},
        PlaceCase{"no home at all: here, as before", homeless(facts("/", false, false)), "/"}));

TEST(CachePlace, XdgCacheHomeThenTheHomeDirectory) {
    {
        // The block ends this setting before the same variable is set again below.
        test_support::ScopedEnv cache("XDG_CACHE_HOME", "/var/cache/me");
        EXPECT_EQ(cache_place(), "/var/cache/me/tessaro");
    }
    // A relative value is passed over, and the path is then built on HOME, which is set here so
    // that the result does not depend on who runs the test.
    test_support::ScopedEnv relative("XDG_CACHE_HOME", "cache");
    test_support::ScopedEnv home("HOME", "/home/me");
    EXPECT_EQ(cache_place(), "/home/me/.cache/tessaro");
}

}  // namespace
}  // namespace tessaro::app

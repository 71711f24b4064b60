// Where the program looks for its window module: beside itself first (the build tree), then
// in the installed place relative to its own directory, each path made plain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/window_module.h"

namespace tessaro::console {
namespace {

struct PlacesCase {
    const char* program_dir;
    const char* installed;
    std::vector<std::string> places;
};

TEST(WindowModulePlaces, BesideTheProgramThenTheInstalledPlace) {
    const PlacesCase cases[] = {
        {"/usr/bin", "../lib/tessaro",
         {"/usr/bin/tessaro-window.so", "/usr/lib/tessaro/tessaro-window.so"}},
        {"/opt/t/bin/", "../lib/tessaro",
         {"/opt/t/bin/tessaro-window.so", "/opt/t/lib/tessaro/tessaro-window.so"}},
        {"/home/me/build", "../lib/tessaro",
         {"/home/me/build/tessaro-window.so", "/home/me/lib/tessaro/tessaro-window.so"}},
        {"/usr/bin", "/usr/lib/x86_64-linux-gnu/tessaro",
         {"/usr/bin/tessaro-window.so", "/usr/lib/x86_64-linux-gnu/tessaro/tessaro-window.so"}},
    };
    for (const PlacesCase& c : cases) {
        SCOPED_TRACE(std::string(c.program_dir) + " + " + c.installed);
        EXPECT_EQ(window_module_places(c.program_dir, c.installed), c.places);
    }
}

}  // namespace
}  // namespace tessaro::console

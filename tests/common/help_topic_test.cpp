// A screen's help context set by its topic's title: HELPST is the record the help's lookup
// gives, and the first record whenever the lookup gives none.
#include "common/help_topic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/lang/procedures.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "support/virtual_pc.h"

namespace {

using namespace tessaro;

TEST(HelpTopic, HelpstIsTheRecordTheLookupGivesElseTheFirst) {
    const struct {
        const char* what;
        std::optional<platform::Value> found;  // nullopt: no lookup defined
        double helpst;
    } cases[] = {
        {"a record", platform::Value(134), 134},
        {"no lookup", std::nullopt, 1},
        {"no record", platform::Value(), 1},
        {"record 0", platform::Value(0), 1},
        {"not a number", platform::Value("134"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::VirtualPc pc(pc::DriveMap{{'C', "/"}});
        platform::Runtime rt(*pc.machine);
        std::string asked;
        if (c.found) {
            rt.procedures().define(common::kHelpTopicProcedure,
                                   [&](std::span<const platform::Value> args) {
                                       asked = args.size() == 1 ? args[0].str() : "?";
                                       return *c.found;
                                   });
        }
        rt.variables().set("HELPST", 99);
        common::set_help_topic(rt, "DIRECTORY BROWSER (F9)");
        EXPECT_EQ(rt.variables().get_number("HELPST"), c.helpst);
        EXPECT_EQ(asked, c.found ? "DIRECTORY BROWSER (F9)" : "");
    }
}

}  // namespace

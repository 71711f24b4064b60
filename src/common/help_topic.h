// A screen's help context, named by its topic: the topic's heading line in the manual as the
// manual writes it ("DIRECTORY BROWSER (F9)"). HELPST, the context F1 reads, stays the number
// of the help file's record where that topic starts; the help screen's procedure HELPTOPIC
// finds the record, so that every context moves with its topic when the manual changes.
#pragma once
#include <string_view>

namespace tessaro::platform {
class Runtime;
}

namespace tessaro::common {

// The procedure that gives the record where a topic starts (the title as its one argument).
inline constexpr std::string_view kHelpTopicProcedure = "HELPTOPIC";

// HELPST := the record where the topic `title` starts in the help F1 shows; the first record
// when that help has no such topic, when there is no help, or when HELPTOPIC is not defined.
void set_help_topic(platform::Runtime& rt, std::string_view title);

}  // namespace tessaro::common

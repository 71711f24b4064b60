/*
 * Asks the HELPTOPIC procedure, by name, where a topic starts and stores the answer as the help
 * context in HELPST.
 */
#include "common/help_topic.h"

#include <array>
#include <string>

#include "extlib/shared_variables.h"
#include "platform/lang/procedures.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"

namespace tessaro::common {

void set_help_topic(platform::Runtime& rt, std::string_view title) {
    const std::array<platform::Value, 1> args{platform::Value(std::string(title))};
    const platform::Value record = rt.procedures().call(kHelpTopicProcedure, args);
    // An answer of 12 is kept; 0, a negative number or a value that is no number becomes record 1.
    const bool found = record.is_number() && record.num() >= 1;
    rt.variables().set(shared::kHelpst, found ? record.num() : 1.0);
}

}  // namespace tessaro::common

#include "app/procedures.h"

#include "app/directory_browser.h"
#include "app/help.h"
#include "app/maintenance.h"
#include "app/openers.h"
#include "app/run_entry.h"
#include "common/help_topic.h"
#include "dosutil/procedures.h"
#include "platform/lang/procedures.h"
#include "platform/lang/value.h"
#include "platform/runtime/runtime.h"
#include "ui/toolkit.h"
#include "utilities/procedures.h"

namespace tessaro::app {

void define_procedures(ui::Toolkit& tk) {
    utilities::define_procedures(tk);
    dosutil::define_procedures(tk);
    define_maintenance_procedures(tk);
    define_opener_procedures(tk);
    ui::Toolkit* t = &tk;
    platform::Procedures& procedures = tk.runtime.procedures();
    procedures.define("HELPTXT", [t](std::span<const platform::Value>) {
        HELPTXT(*t);
        return platform::Value();
    });
    procedures.define(common::kHelpTopicProcedure, [t](std::span<const platform::Value> args) {
        const bool named = !args.empty() && args[0].is_string();
        return platform::Value(help_topic_context(t->runtime, named ? args[0].str() : ""));
    });
    procedures.define("D", [t](std::span<const platform::Value> args) {
        D(*t, args);
        return platform::Value();
    });
    procedures.define("DIR_SORT", [t](std::span<const platform::Value>) {
        DIR_SORT(*t);
        return platform::Value();
    });
    procedures.define("CH_MASK", [t](std::span<const platform::Value>) {
        CH_MASK(*t);
        return platform::Value();
    });
    procedures.define(kProgramScreen, [t](std::span<const platform::Value>) {
        show_program_screen(*t);
        return platform::Value();
    });
}

}  // namespace tessaro::app

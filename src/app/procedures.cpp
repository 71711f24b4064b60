#include "app/procedures.h"

#include "app/openers.h"
#include "app/run_entry.h"
#include "dosutil/procedures.h"
#include "platform/procedures.h"
#include "platform/runtime.h"
#include "platform/value.h"
#include "ui/toolkit.h"
#include "utilities/procedures.h"

namespace tessaro::app {

void define_procedures(ui::Toolkit& tk) {
    utilities::define_procedures(tk);
    dosutil::define_procedures(tk);
    define_opener_procedures(tk);
    ui::Toolkit* t = &tk;
    tk.runtime.procedures().define(kProgramScreen, [t](std::span<const platform::Value>) {
        show_program_screen(*t);
        return platform::Value();
    });
}

}  // namespace tessaro::app

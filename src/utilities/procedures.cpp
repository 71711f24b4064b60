#include "utilities/procedures.h"

#include <span>

#include "platform/procedures.h"
#include "platform/runtime.h"
#include "platform/value.h"
#include "ui/toolkit.h"
#include "utilities/colours.h"
#include "utilities/screen_saver.h"
#include "utilities/video_type.h"

namespace tessaro::utilities {

void define_procedures(ui::Toolkit& tk) {
    ui::Toolkit* t = &tk;
    platform::Procedures& procs = tk.runtime.procedures();
    procs.define("SCRNSAV", [t](std::span<const platform::Value>) {
        return platform::Value(SCRNSAV(*t));
    });
    procs.define("COLOR", [t](std::span<const platform::Value>) {
        COLOR(*t);
        return platform::Value();
    });
    // The F3 key of the colour-code input names it.
    procs.define("PAL_SET", [t](std::span<const platform::Value>) {
        PAL_SET(*t);
        return platform::Value();
    });
    procs.define("FONT", [t](std::span<const platform::Value>) {
        FONT(*t);
        return platform::Value();
    });
}

}  // namespace tessaro::utilities

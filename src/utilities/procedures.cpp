#include "utilities/procedures.h"

#include <span>

#include "platform/procedures.h"
#include "platform/runtime.h"
#include "platform/value.h"
#include "ui/toolkit.h"
#include "utilities/calculator.h"
#include "utilities/colours.h"
#include "utilities/notepad.h"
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
    procs.define("ME", [t](std::span<const platform::Value>) {
        ME(*t);
        return platform::Value();
    });
    // The text editor's user function: mode, line, column and the cursor's window column.
    procs.define("MFUNC", [t](std::span<const platform::Value> args) {
        auto arg = [&](std::size_t i, double none) { return i < args.size() ? args[i].num() : none; };
        return platform::Value(MFUNC(*t, static_cast<int>(arg(0, 0)), static_cast<long>(arg(1, 1)),
                                     static_cast<long>(arg(2, 0)), static_cast<int>(arg(3, -1))));
    });
    procs.define("PAD_IT", [](std::span<const platform::Value> args) {
        if (args.empty()) return platform::Value(std::string());
        return platform::Value(PAD_IT(args[0].str(), args.size() > 1 ? static_cast<int>(args[1].num()) : 0));
    });
    procs.define("CALC", [t](std::span<const platform::Value>) {
        CALC(*t);
        return platform::Value();
    });
    procs.define("FONT", [t](std::span<const platform::Value>) {
        FONT(*t);
        return platform::Value();
    });
}

}  // namespace tessaro::utilities

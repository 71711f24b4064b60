#include "utilities/procedures.h"

#include <span>
#include <string>

#include "platform/lang/procedures.h"
#include "platform/lang/value.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_numbers.h"
#include "ui/toolkit.h"
#include "utilities/calculator.h"
#include "utilities/calendar.h"
#include "utilities/colours.h"
#include "utilities/notepad.h"
#include "utilities/phone.h"
#include "utilities/screen_saver.h"
#include "utilities/video_type.h"

namespace tessaro::utilities {

void define_procedures(ui::Toolkit& tk) {
    ui::Toolkit* t = &tk;
    platform::Procedures& procs = tk.runtime.procedures();
    // Screens, and the key handlers bound to them by name (PAL_SET by the F3 key of the
    // colour-code input), without arguments or result.
    using Screen = void (*)(ui::Toolkit&);
    struct Entry {
        const char* name;
        Screen screen;
    };
    for (const Entry& e : {Entry{"CALENDAR", CALENDAR}, Entry{"APPOINT", APPOINT},
                           Entry{"APP_CRE", APP_CRE}, Entry{"APP_PRN", APP_PRN},
                           Entry{"APP_DELE", APP_DELE}, Entry{"PHONE", PHONE},
                           Entry{"PHONE_SE", PHONE_SE}, Entry{"COLOR", COLOR},
                           Entry{"PAL_SET", PAL_SET}, Entry{"ME", ME}, Entry{"CALC", CALC},
                           Entry{"FONT", FONT}}) {
        procs.define(e.name, [t, screen = e.screen](std::span<const platform::Value>) {
            screen(*t);
            return platform::Value();
        });
    }
    define_phone_procedures(tk);
    // The printer channel's handler, called with the procedure name and line of the output.
    procs.define("PRINT_ERRO", [t](std::span<const platform::Value> args) {
        const std::string origin = args.empty() ? std::string() : args[0].str();
        const int line = args.size() > 1 ? platform::clamp_to_int(args[1].num(), 0, 65535, 0) : 0;
        return platform::Value(PRINT_ERRO(*t, origin, line));
    });
    auto text = [](std::span<const platform::Value> args, std::size_t i) {
        return i < args.size() ? args[i].str() : std::string();
    };
    auto number = [](std::span<const platform::Value> args, std::size_t i, double none) {
        return i < args.size() && args[i].is_number() ? args[i].num() : none;
    };
    procs.define("ELAPTIME", [text](std::span<const platform::Value> args) {
        return platform::Value(ELAPTIME(text(args, 0), text(args, 1)));
    });
    procs.define("SECS_GO", [text](std::span<const platform::Value> args) {
        return platform::Value(SECS_GO(text(args, 0)));
    });
    procs.define("TIMESTRING", [number](std::span<const platform::Value> args) {
        return platform::Value(TIMESTRING(number(args, 0, 0)));
    });
    procs.define("STRZERO", [number](std::span<const platform::Value> args) {
        return platform::Value(STRZERO(number(args, 0, 0),
                                       platform::clamp_to_int(number(args, 1, 10), 1, 255, 10),
                                       platform::clamp_to_int(number(args, 2, 0), 0, 15, 0)));
    });
    procs.define("MODULUS", [number](std::span<const platform::Value> args) {
        return platform::Value(MODULUS(number(args, 0, 0), number(args, 1, 0)));
    });
    procs.define("SCRNSAV", [t](std::span<const platform::Value>) {
        return platform::Value(SCRNSAV(*t));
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
}

}  // namespace tessaro::utilities

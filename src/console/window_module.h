// The window back end as a module of its own (tessaro-window.so), opened only for --window, so
// that a run in a terminal maps none of what the window needs: SDL2 and all it brings (X11,
// Wayland, the sound servers, codecs) and libvterm. The module is built with the program and
// calls into it (the emulated PC, the keymap, the icon), so it belongs to one build: it says
// which version and which interface it was built for, and a module of another is refused.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/console.h"

namespace tessaro::console {

// What the module offers; its one exported function returns it.
struct WindowModule {
    int interface;        // kWindowModuleInterface of the build it belongs to
    const char* version;  // the program's version it was built with
    // Whether there is a display to open a window on; false with the reason.
    bool (*display_available)(std::string* why);
    // The window back end on `machine`, with the options the environment gives (scale, aspect,
    // sound); null with the reason when the window cannot be opened.
    std::unique_ptr<pc::Console> (*open)(pc::Machine& machine, std::string* error);
};

// Raised whenever WindowModule or what the module expects of the program changes shape.
inline constexpr int kWindowModuleInterface = 1;
inline constexpr const char* kWindowModuleFile = "tessaro-window.so";
inline constexpr const char* kWindowModuleEntry = "tessaro_window_module";

// Where the module is looked for, in order, for a program in `program_dir`: beside it (where
// it is built), then in `installed` (relative to the program's directory, or absolute), the
// places made lexically plain ("/usr/bin/../lib/tessaro" is "/usr/lib/tessaro").
std::vector<std::string> window_module_places(const std::string& program_dir,
                                              std::string_view installed);

// Opens the module for the program running now (found from /proc/self/exe) of `version`;
// null with the reason, naming the file, when it is missing, cannot be loaded or belongs to
// another build. An opened module stays for the rest of the run.
const WindowModule* load_window_module(std::string_view version, std::string* error);

}  // namespace tessaro::console

// The module's entry point, by the name kWindowModuleEntry.
extern "C" const tessaro::console::WindowModule* tessaro_window_module();

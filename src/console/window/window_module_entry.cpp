// The window module's entry point: what the program finds in tessaro-window.so.
#include "console/window/window_console.h"
#include "console/window_module.h"

#ifndef TESSARO_VERSION
#define TESSARO_VERSION "0.0.0"
#endif

namespace {

std::unique_ptr<tessaro::pc::Console> open_window(tessaro::pc::Machine& machine, std::string* error) {
    return tessaro::console::make_window_console(
        machine, tessaro::console::window_options_from_environment(), error);
}

// The values follow WindowModule's field order. The table has static storage, so its address holds
// while the module stays mapped.
constexpr tessaro::console::WindowModule kModule = {
    tessaro::console::kWindowModuleInterface, TESSARO_VERSION,
    &tessaro::console::display_available, &open_window};

}  // namespace

// C linkage leaves the name unmangled and default visibility exports it even under
// -fvisibility=hidden, so dlsym can find it.
extern "C" __attribute__((visibility("default"))) const tessaro::console::WindowModule*
tessaro_window_module() {
    return &kModule;
}

#include "toolkit_harness.h"

namespace tessaro::ui::testing {

ToolkitTest::ToolkitTest() {
    lib_ = std::make_unique<extlib::Library>(*runtime_);
    lib_->start();
    tk_ = std::make_unique<Toolkit>(Toolkit{*runtime_, *lib_});
    // The colours the system's start-up gives its public variables.
    set_var("WINDOW", "w/b");
    set_var("SCREEN", "w/n");
    set_var("VIEW", "n/w");
    set_var("MCALEN", "gr+/r");
    set_var("ENHANC", "n/w");
    set_var("STATUS", "w/r");
    set_var("INHELP", false);
    set_var("MOU_LOOP", 1);
    park_mouse();  // the library's mouse reset put the pointer back in the middle
}

ToolkitTest::~ToolkitTest() {
    tk_.reset();
    lib_.reset();
}

}  // namespace tessaro::ui::testing

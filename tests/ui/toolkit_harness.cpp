#include "toolkit_harness.h"

#include "extlib/shared_variables.h"

namespace tessaro::ui::testing {

ToolkitTest::ToolkitTest() {
    lib_ = std::make_unique<extlib::Library>(*runtime_);
    lib_->start();
    tk_ = std::make_unique<Toolkit>(Toolkit{*runtime_, *lib_});
    // The colours the system's start-up gives its public variables.
    set_var(shared::kWindow, "w/b");
    set_var(shared::kScreen, "w/n");
    set_var(shared::kView, "n/w");
    set_var(shared::kMcalen, "gr+/r");
    set_var(shared::kEnhanc, "n/w");
    set_var(shared::kStatus, "w/r");
    set_var(shared::kInhelp, false);
    set_var(shared::kMouLoop, 1);
    park_mouse();  // the library's mouse reset put the pointer back in the middle
}

ToolkitTest::~ToolkitTest() {
    tk_.reset();
    lib_.reset();
}

}  // namespace tessaro::ui::testing

// The utilities' test bench: the toolkit's bench (an emulated PC on a virtual clock, the run
// time, the library, a scripted console) over the data files of a first run, with the shared
// variables built from the settings table, the program list open in work area 1 as the main
// menu leaves it when a utility runs under its list, and this folder's procedures defined.
#pragma once
#include <string>
#include <vector>

#include "platform/lang/error.h"
#include "platform/lang/value.h"
#include "ui/toolkit_harness.h"

namespace tessaro::utilities::testing {

class UtilitiesTest : public ui::testing::ToolkitTest {
protected:
    UtilitiesTest();

    // A field of the settings record as the file holds it now (read afresh).
    platform::Value stored(const std::string& field) const;
    // A file of the run directory, byte for byte ("" when missing).
    std::string bytes(const std::string& name) const;
    // Faults reach `faults` instead of the error screen, each given up.
    void record_faults();
    // The main menu's program list is still open in work area 1, and that area is selected.
    bool program_list_intact() const;

    platform::Variables& vars() { return runtime_->variables(); }

    std::vector<platform::RuntimeError> faults;
};

}  // namespace tessaro::utilities::testing

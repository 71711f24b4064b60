#include "app/system.h"

#include "app/keytest/key_tester.h"
#include "app/shell.h"
#include "app/start_up.h"
#include "pc/machine.h"
#include "platform/lang/error_handler.h"
#include "platform/tables/data_directory.h"

namespace tessaro::app {

SystemEnd run_system(pc::Machine& machine, const SystemOptions& options) {
    if (options.key_tester || options.debug_crash) {
        KeyTesterOptions tester;
        tester.crash_after_first_frame = options.debug_crash;
        return {run_key_tester(machine, tester), {}};
    }
    Shell shell(machine);
    if (!options.data_directory.empty()) {
        std::string why;
        if (!shell.rt.data().set(options.data_directory, options.cache_directory, &why))
            return {2, "the data directory " + why};
        // Printouts without a printer go beside the data, not wherever the user is.
        if (machine.printer.destination() == "PRINTER.TXT")
            machine.printer.set_destination(shell.rt.data().host() + "/PRINTER.TXT");
    }
    SystemEnd end{ZEL_D(shell), {}};
    if (end.status != 0) {
        const platform::RuntimeError* e = shell.rt.errors().last();
        end.reason = e ? "could not go on: " + e->describe() : "could not go on";
    }
    return end;
}

}  // namespace tessaro::app

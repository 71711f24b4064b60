#include "app/system.h"

#include "app/keytest/key_tester.h"
#include "app/shell.h"
#include "app/start_up.h"
#include "pc/machine.h"
#include "platform/lang/error_handler.h"

namespace tessaro::app {

SystemEnd run_system(pc::Machine& machine, const SystemOptions& options) {
    if (options.key_tester || options.debug_crash) {
        KeyTesterOptions tester;
        tester.crash_after_first_frame = options.debug_crash;
        return {run_key_tester(machine, tester), {}};
    }
    Shell shell(machine);
    SystemEnd end{ZEL_D(shell), {}};
    if (end.status != 0) {
        const platform::RuntimeError* e = shell.rt.errors().last();
        end.reason = e ? "could not go on: " + e->describe() : "could not go on";
    }
    return end;
}

}  // namespace tessaro::app

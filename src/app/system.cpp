#include "app/system.h"

#include "app/keytest/key_tester.h"
#include "app/shell.h"
#include "app/start_up.h"
#include "pc/machine.h"

namespace tessaro::app {

int run_system(pc::Machine& machine, const SystemOptions& options) {
    if (options.key_tester || options.debug_crash) {
        KeyTesterOptions tester;
        tester.crash_after_first_frame = options.debug_crash;
        return run_key_tester(machine, tester);
    }
    Shell shell(machine);
    return ZEL_D(shell);
}

}  // namespace tessaro::app

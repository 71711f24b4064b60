#include "app/shell.h"

#include "pc/machine.h"

namespace tessaro::app {

Shell::Shell(pc::Machine& machine) : rt(machine), lib(rt), tk{rt, lib} { lib.start(); }

Shell::~Shell() {
    if (lib.started()) lib.exit();
}

}  // namespace tessaro::app

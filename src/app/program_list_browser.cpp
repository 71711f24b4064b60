#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/shell.h"
#include "platform/lang/variables.h"
#include "ui/table_browser.h"

namespace tessaro::app {

int browse_program_list(Shell& shell) {
    platform::Variables& vars = shell.rt.variables();
    std::vector<std::string> headings{vars.get_string("MCOMPANY")};
    const std::vector<std::string> expressions{"name"};
    return ui::MX_DBFVIEW(shell.tk, vars.ref("MX_TR1"), vars.ref("MX_TC1"), vars.ref("MX_BR1"),
                          vars.ref("MX_BC1"), &headings, &expressions);
}

}  // namespace tessaro::app

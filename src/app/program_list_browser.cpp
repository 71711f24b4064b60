#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/shell.h"
#include "common/geometry.h"
#include "extlib/shared_variables.h"
#include "platform/lang/variables.h"
#include "ui/table_browser.h"

namespace tessaro::app {

int browse_program_list(Shell& shell) {
    platform::Variables& vars = shell.rt.variables();
    std::vector<std::string> headings{vars.get(shared::kMcompany)};
    const std::vector<std::string> expressions{"name"};
    const common::GeometryVariables place = common::geometry_variables(vars, 1);
    return ui::MX_DBFVIEW(shell.tk, place.top, place.left, place.bottom, place.right, &headings,
                          &expressions);
}

}  // namespace tessaro::app

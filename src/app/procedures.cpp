#include "app/procedures.h"

#include "app/maintenance.h"
#include "app/openers.h"
#include "dosutil/procedures.h"
#include "ui/toolkit.h"
#include "utilities/procedures.h"

namespace tessaro::app {

void define_procedures(ui::Toolkit& tk) {
    utilities::define_procedures(tk);
    dosutil::define_procedures(tk);
    define_maintenance_procedures(tk);
    define_opener_procedures(tk);
}

}  // namespace tessaro::app

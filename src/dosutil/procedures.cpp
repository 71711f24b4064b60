#include "dosutil/procedures.h"

#include "ui/toolkit.h"

namespace tessaro::dosutil {

// The DOS utilities menu and the directory tree register here as they are built.
void define_procedures(ui::Toolkit&) {}

}  // namespace tessaro::dosutil

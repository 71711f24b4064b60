// The procedure names this folder's screens answer to (their key handlers, legend procedures
// and the screens other folders call by name), registered in the run time's registry.
#pragma once

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::dosutil {

void define_procedures(ui::Toolkit& tk);

}  // namespace tessaro::dosutil

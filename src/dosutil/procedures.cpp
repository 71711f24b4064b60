#include "dosutil/procedures.h"

#include <span>

#include "dosutil/directory_tree.h"
#include "platform/procedures.h"
#include "platform/runtime.h"
#include "platform/value.h"
#include "ui/toolkit.h"

namespace tessaro::dosutil {

void define_procedures(ui::Toolkit& tk) {
    ui::Toolkit* t = &tk;
    tk.runtime.procedures().define("TREE", [t](std::span<const platform::Value>) {
        TREE(*t);
        return platform::Value();
    });
}

}  // namespace tessaro::dosutil

#include "dosutil/procedures.h"

#include <span>

#include "dosutil/directory_tree.h"
#include "platform/lang/procedures.h"
#include "platform/lang/value.h"
#include "platform/runtime/runtime.h"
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

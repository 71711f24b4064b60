// The table browser: the records of the table open in the current work area in a framed,
// movable and resizable window, one record a line and one column per field expression, picked
// with the keyboard or the mouse. It also serves the calling screen's row-0 legend (MOU_LOOP,
// INHELP), seeks on the controlling index by first letter or a typed text, and goes to a
// record by number.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/lang/value.h"
#include "ui/toolkit.h"

namespace tessaro::ui {

// The highlighted line's record number for Enter or a click on a line (the record pointer on
// it), 0 for Esc and -2 for a click outside (when slot 3 allows it; the pointer back on the
// record current at entry), -6 for a window outside the toolkit's area and -8 without an open
// table or without columns (the pointer unchanged). Also left in slot 30 (-1 for a choice).
// `headings` come back padded or cut to their column widths. `window` is updated when the
// user moved or resized it (slot 28 then 1).
int MX_DBFVIEW(Toolkit& tk, Rect& window, std::vector<std::string>* headings,
               const std::vector<std::string>* expressions,
               std::optional<int> attribute = std::nullopt);
// The same on the four geometry variables passed by reference (MX_TRn, MX_TCn, MX_BRn, MX_BCn).
int MX_DBFVIEW(Toolkit& tk, platform::Value& top, platform::Value& left, platform::Value& bottom,
               platform::Value& right, std::vector<std::string>* headings,
               const std::vector<std::string>* expressions,
               std::optional<int> attribute = std::nullopt);

// .T. when the current work area has a controlling index.
bool ISINDEX(Toolkit& tk);

}  // namespace tessaro::ui

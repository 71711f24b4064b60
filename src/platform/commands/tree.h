// The built-in TREE.
#pragma once
#include <string>
#include <string_view>

#include "platform/commands/built_in.h"

namespace tessaro::platform {

// The TREE report. `start` is a DOS path ("" for the default: the root of the current drive in
// the path-list form, the current directory in the graphic form). Path list (DOS 3.x form):
// one "Path: \DIR" paragraph per directory, depth first, each with its sub-directories. Graphic
// (DOS 4.00 form): the header, the start directory, then one line per directory drawn with line
// characters. Lines end with CR LF, as DOS writes them. Empty when the start is not a
// directory (and `ok` false). The walk stays on the start's file system (a mount point is
// listed but not entered) and follows no symbolic link. When `keep_going` says no, the walk
// ends there (`*stopped` true) and the report holds what was listed.
std::string tree_report(pc::Dos& dos, std::string_view start, bool graphic, bool& ok,
                        const KeepGoing& keep_going = {}, bool* stopped = nullptr);

}  // namespace tessaro::platform

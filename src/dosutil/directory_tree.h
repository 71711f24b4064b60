// The directory tree: the subdirectories of the current drive as an indented list (TREE).
// The built-in TREE command writes its listing to DIR.TXT; the screen reads it into the
// temporary table DIR.DBF, builds the tree lines (in the path-list form of DOS versions other
// than 4.00) and shows them in the table browser, where Enter opens the directory browser on
// the highlighted directory (in the graphic form Enter on a heading line is refused). While the command walks the drive, a box says so and counts the
// directories; Esc stops it and ends the screen.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::ui {
struct Toolkit;
}
namespace tessaro::platform {
class WorkAreas;
}

namespace tessaro::dosutil {

// The screen (expects the shared variable TREE true and MOU_LOOP 4, set by its caller).
void TREE(ui::Toolkit& tk);

// Width of DIR.DBF's fields, and of the path each record shows.
inline constexpr std::size_t kTreeFieldWidth = 60;
inline constexpr std::size_t kTreePathWidth = 53;

// The directory paths of a path listing (DOS 3.x TREE output), in its order: the lines that
// carry a six-character label followed by a path beginning with a backslash, whole.
std::vector<std::string> listed_paths(std::string_view listing);

// The tree line of each path (code page 437): a directory below the head of its group (the
// last directory that was not itself below one) is drawn under the end of the head's name
// with its path relative to the head; any other directory starts a group. A directory is
// below the head only when its path continues the head's with a backslash (\DOSX is not
// below \DOS). Each line fits the 60-character field.
std::vector<std::string> tree_lines(const std::vector<std::string>& paths);

// The graphic form (DOS 4.00 TREE output): per line of the listing, the DOS path of the
// directory it draws, from the start line (C:\ gives C:\DOS\UTIL for UTIL drawn below
// DOS), or empty for a line that draws none (the heading, the volume line, the start line, a
// note that there are no subdirectories, a blank line).
std::vector<std::string> drawn_paths(std::string_view listing);

// Fills DIR.DBF, open in the selected work area, from the command's listing: in the path-list
// form one record per directory (its path, cut to 53 characters, and its tree line), in the
// graphic form one record per line. Returns each record's whole path (in the graphic form as
// drawn_paths gives it), which the mask of a directory chosen in the tree is made from.
std::vector<std::string> import_listing(platform::WorkAreas& tables, std::string_view listing,
                                        bool graphic);

// The lines of a text file (ended by CR LF, LF or CR).
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace tessaro::dosutil

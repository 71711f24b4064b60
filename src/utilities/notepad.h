// The notepad and the word processor of the utilities menu: ME edits notepad.txt in the
// current directory, or a file the user names (EDIT true), with the run time's text editor in
// a framed window; MFUNC is the editor's user function, which gives the keys of the screen
// (F3 to F6, Ins, Alt-W, Alt-F, Alt-M, Esc and Alt-X with the save question) and keeps the
// frame's insert, scroll and wrap indicators, the ruler and the line and column current.
//
// What ME does beyond the editor's protocol, so that no text is lost:
// - A failed write says "DISK WRITE ERROR", then the user is back in the editor with the text
//   and the reason on the frame, to try again or leave; the file is written to a temporary name
//   and renamed, so the old file stays whole.
// - The word processor takes a path of any length; a name that is a directory, cannot be read
//   or cannot be written is refused with a message before editing starts.
// - An emptied text is written as an empty file, so the file is what the user saw.
#pragma once
#include <string>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::utilities {

void ME(ui::Toolkit& tk);

// The editor's user function (called by name, "mfunc"). `window_column` is where the cursor
// stands in the editor's window (the ruler's mark); negative: the same as `column`.
int MFUNC(ui::Toolkit& tk, int mode, long line, long column, int window_column = -1);

// The text followed by blanks, cut to exactly `length` characters.
std::string PAD_IT(std::string_view text, int length);

}  // namespace tessaro::utilities

// The DOS utilities menu (F2): formatting a floppy disk, checking a disk, renaming, copying,
// deleting and moving a file, backing up and restoring, a DOS window and the directory tree.
// The file commands act on host files through the DOS drives and never lose one: a fault
// (an existing target, a full disk, a read-only directory) goes to the run time's error
// handler with every file as it was. The disk commands and the DOS window hand the screen
// over to a DOS program (built in where the host has none) and take it back afterwards.
#pragma once
#include <span>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::dosutil {

// The menu body: the opener around it (help context, keys, the Esc for the main menu to
// rebuild on) is the main menu's.
void F2_KEY(ui::Toolkit& tk);

struct DosMenuItem {
    std::string_view prompt;      // as the menu shows it (24 characters)
    std::string_view help_topic;  // heading of the help topic once the item is chosen
};
// The items in menu order.
std::span<const DosMenuItem> dos_menu_items();

}  // namespace tessaro::dosutil

// Program-list maintenance (F8): the program list in a table browser with five function keys:
// F4 edits the highlighted entry, F5 changes the company name, F6 adds an entry, F7 deletes
// the highlighted entry (packing the list at once) and F10 sets its password. Every handler
// runs inside the browser and ends with an Esc, so that MAINT re-enters the browser with
// fresh lines.
//
// Passwords are never legible and never stored in the clear: the form shows a stored
// password as mask characters only; a password field left as it was keeps the stored value
// (a hash stays that hash), anything typed replaces it and is stored hashed.
#pragma once
#include <string>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::app {

// The screen: expects the program list open in the current work area; returns on Esc.
void MAINT(ui::Toolkit& tk);

// The key handlers (also run by a click on their legend item).
void M_F4_KEY(ui::Toolkit& tk);   // edit the highlighted entry
void M_F5_KEY(ui::Toolkit& tk);   // company name
void M_F6_KEY(ui::Toolkit& tk);   // add an entry
void M_F7_KEY(ui::Toolkit& tk);   // delete the highlighted entry
void M_F10_KEY(ui::Toolkit& tk);  // set the highlighted entry's password

// What the program form's password field starts as for a stored value: blanks when there is
// no password, else a placeholder that shows as mask characters and cannot be typed.
std::string password_placeholder(std::string_view stored);
// The PASSWORD field to store once the form is accepted: the stored value when the field was
// left as it was; otherwise what was typed (placeholder characters left over dropped),
// hashed, or 15 blanks for an empty field.
std::string password_after_form(std::string_view stored, std::string_view edited);

// Registers MAINT's key handlers by name.
void define_maintenance_procedures(ui::Toolkit& tk);

}  // namespace tessaro::app

// The phone directory of the utilities menu (ZEL03.DBF in the table browser, with forms to
// add, edit and delete entries), the dialler that sends an entry's number to a Hayes modem
// through the printer channel pointed at the chosen COM port and shows the time elapsed until
// a key, the port setup kept in COM_PORT.MEM, and the printer-error handler PRINT_ERRO, which
// speaks of the COM port because the dialler is what sends through the channel most.
#pragma once
#include <string>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::utilities {

// The directory (no arguments, no result). Esc in the browser reopens the program list in the
// work area and leaves one Esc in the keyboard.
void PHONE(ui::Toolkit& tk);
// The directory's key handlers: F4 edit, F6 add, F7 delete, F2 (and Alt-D) dial. Each ends
// the browser with an Esc so that PHONE shows the table afresh, where the list was, with the
// entry edited or added highlighted (after a delete, the entry after it).
void D_F4_KEY(ui::Toolkit& tk);
void D_F6_KEY(ui::Toolkit& tk);
void D_F7_KEY(ui::Toolkit& tk);
void DIAL(ui::Toolkit& tk);
// Registers the directory's key handlers by name.
void define_phone_procedures(ui::Toolkit& tk);
// The modem port (COM1 to COM4), saved as Q_PORT in COM_PORT.MEM.
void PHONE_SE(ui::Toolkit& tk);
// "COM Port is not Ready" for a second or until a key; false: the failed output is dropped.
bool PRINT_ERRO(ui::Toolkit& tk, std::string_view procedure, int line);

// --- elapsed time ------------------------------------------------------------------------------

// hh:mm:ss from `start` to `end` (both hh:mm:ss), across midnight when `end` sorts first.
std::string ELAPTIME(std::string_view start, std::string_view end);
// Seconds of an hh:mm:ss text (each part read up to its first non-digit).
double SECS_GO(std::string_view time);
// hh:mm:ss of a number of seconds (hours taken modulo 24).
std::string TIMESTRING(double seconds);
// `n` right-aligned in `width` with `decimals`, leading blanks turned into zeros and a minus
// sign moved before them: STRZERO(-5, 3) is "-05".
std::string STRZERO(double n, int width = 10, int decimals = 0);
// The remainder of a / b with the sign of b (a itself when b is 0).
double MODULUS(double a, double b);

}  // namespace tessaro::utilities

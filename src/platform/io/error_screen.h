// The default error handler's screen: a framed message in the middle of the screen naming the
// operation, the file and the cause; for open errors "Retry? (Y/N)" is asked (Y retries, N or
// Esc gives up), for others a key acknowledges it. What it covers is put back afterwards, and
// the last key is left as it was, so the interrupted screen carries on undisturbed.
#pragma once

#include "platform/lang/error_handler.h"

namespace tessaro::platform {

class Screen;
class Keyboard;

// Shows the fault and waits for the answer.
ErrorAnswer show_error_screen(Screen& screen, Keyboard& keyboard, const RuntimeError& error);

// Installs show_error_screen as the handler's presenter.
void install_error_screen(ErrorHandler& handler, Screen& screen, Keyboard& keyboard);

}  // namespace tessaro::platform

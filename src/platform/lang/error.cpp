/*
 * Words faults as text and runs the retry loop: attempt() catches a RuntimeFault, report() records
 * it and asks the presenter, and the answer decides whether the operation runs again.
 */
#include "platform/lang/error.h"

#include "platform/lang/error_handler.h"

namespace tessaro::platform {

std::string RuntimeError::describe() const {
    std::string s = operation;
    if (!file.empty()) s += (s.empty() ? "" : " ") + file;
    if (!cause.empty()) s += (s.empty() ? "" : ": ") + cause;
    return s;
}

ErrorAnswer ErrorHandler::report(const RuntimeError& e) {
    last_ = e;
    has_last_ = true;
    ++count_;
    if (!presenter_) return ErrorAnswer::GiveUp;
    ErrorAnswer a = presenter_(e);
    // The presenter is called for the other kinds too, but its answer is ignored.
    return e.kind == ErrorKind::Open ? a : ErrorAnswer::GiveUp;
}

bool ErrorHandler::attempt(const std::function<void()>& op) {
    for (;;) {
        try {
            op();
            return true;
        } catch (const RuntimeFault& f) {
            if (report(f.error()) != ErrorAnswer::Retry) return false;
        }
    }
}

}  // namespace tessaro::platform

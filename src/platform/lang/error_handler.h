// The run time's default error handler: shows a fault (operation, file, cause; "Retry? (Y/N)"
// for open errors) and says whether the operation is tried again. The screen it shows is
// supplied by the screen services (set_presenter); without one, nothing is retried.
#pragma once
#include <functional>

#include "platform/lang/error.h"

namespace tessaro::platform {

enum class ErrorAnswer { Retry, GiveUp };

class ErrorHandler {
public:
    using Presenter = std::function<ErrorAnswer(const RuntimeError&)>;
    void set_presenter(Presenter p) { presenter_ = std::move(p); }

    // Shows the fault; Retry only for open errors answered Y.
    ErrorAnswer report(const RuntimeError& e);

    // Runs `op` until it succeeds or the user gives up: a RuntimeFault thrown by `op` is
    // reported, and `op` runs again on Retry. Returns true when `op` succeeded.
    bool attempt(const std::function<void()>& op);

    const RuntimeError* last() const { return has_last_ ? &last_ : nullptr; }
    int count() const { return count_; }

private:
    Presenter presenter_;
    RuntimeError last_;
    bool has_last_ = false;
    int count_ = 0;
};

}  // namespace tessaro::platform

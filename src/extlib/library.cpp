#include "extlib/library.h"

#include <cmath>

#include "extlib/keyboard_driver.h"
#include "extlib/mouse_functions.h"
#include "extlib/video_state.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/expression.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/work_areas.h"

namespace tessaro::extlib {

namespace {
std::int64_t truncated(double v) {
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    // Out-of-range values wrap like the low bits of a wide integer would.
    if (t >= 9.2e18 || t <= -9.2e18) return 0;
    return static_cast<std::int64_t>(t);
}
}  // namespace

std::int16_t NumArg::integer() const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(truncated(value_) & 0xFFFF));
}

std::int32_t NumArg::long_value() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncated(value_) & 0xFFFFFFFF));
}

Library::Library(pc::Machine& machine, platform::Screen& screen, platform::Keyboard& keyboard,
                 platform::Variables& variables, platform::Procedures& procedures)
    : machine_(machine),
      screen_(screen),
      keyboard_(keyboard),
      variables_(variables),
      procedures_(procedures),
      hook_(std::make_unique<KeyboardHook>(*this)) {
    recorded_tick_vector_ = machine_.timer.vector();
}

Library::Library(platform::Runtime& runtime)
    : Library(runtime.machine(), runtime.screen(), runtime.keyboard(), runtime.variables(),
              runtime.procedures()) {
    fields_ = &runtime.tables().fields();
}

Library::~Library() {
    if (started_) {
        exit();
    } else if (indicators.armed || clock.armed) {
        // The handlers point at this object: they must not outlive it.
        machine_.timer.set_vector(recorded_tick_vector_);
    }
}

void Library::start() {
    if (started_) return;
    // The tick vector in place before the library runs is what exit puts back, whatever
    // indicator and clock hooks are left armed.
    recorded_tick_vector_ = machine_.timer.vector();
    initialise_video_state(*this);
    keyboard_.set_driver(hook_.get());
    mouse_start(*this);
    started_ = true;
}

void Library::exit() {
    if (!started_) return;
    machine_.timer.set_vector(recorded_tick_vector_);
    indicators.armed = false;
    clock.armed = false;
    if (mouse_driver_present(*this)) {
        machine_.mouse.set_event_mask(0);
        machine_.mouse.hide();
    }
    mouse.cursor_flag = 0;
    if (&keyboard_.driver() == hook_.get()) keyboard_.set_driver(nullptr);
    started_ = false;
}

platform::Value Library::evaluate(std::string_view text) {
    platform::EvalContext context;
    context.variables = &variables_;
    context.procedures = &procedures_;
    context.fields = fields_;
    pc::SystemClock* clock = &machine_.clock;
    context.now = [clock] { return clock->civil(); };
    try {
        return platform::evaluate_text(text, context);
    } catch (const platform::RuntimeFault&) {
        return platform::Value();
    }
}

}  // namespace tessaro::extlib

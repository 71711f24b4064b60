#include "platform/runtime.h"

#include "pc/machine.h"
#include "platform/error_handler.h"
#include "platform/error_screen.h"
#include "platform/field_input.h"
#include "platform/keyboard.h"
#include "platform/overlay.h"
#include "platform/printer_channel.h"
#include "platform/procedures.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/variables.h"
#include "platform/work_areas.h"

namespace tessaro::platform {

Runtime::Runtime(pc::Machine& machine) : machine_(machine) {
    variables_ = std::make_unique<Variables>();
    procedures_ = std::make_unique<Procedures>();
    errors_ = std::make_unique<ErrorHandler>();
    tables_ = std::make_unique<WorkAreas>(machine.dos, *errors_);
    pc::Machine* m = &machine;
    tables_->set_context(variables_.get(), procedures_.get(), [m] { return m->clock.civil(); });
    settings_ = std::make_unique<Settings>();
    printer_ = std::make_unique<PrinterChannel>(machine, *procedures_);
    screen_ = std::make_unique<Screen>(machine, settings_.get(), printer_.get());
    keyboard_ = std::make_unique<Keyboard>(machine, *procedures_);
    input_control_ = std::make_unique<InputControl>();
    overlay_ = std::make_unique<Overlay>(machine, *screen_);
    install_error_screen(*errors_, *screen_, *keyboard_);

    tables_->set_deleted(settings_->deleted());
    tables_->set_exact(settings_->exact());
    settings_->set_listener([this, cursor = settings_->cursor(),
                             printing = false](const Settings& s) mutable {
        const bool now_printing = s.print() || s.device() == Device::Printer;
        if (printing && !now_printing) printer_->end_job();
        printing = now_printing;
        if (s.deleted() != tables_->deleted_hidden()) tables_->set_deleted(s.deleted());
        if (s.exact() != tables_->exact()) tables_->set_exact(s.exact());
        if (s.cursor() != cursor) {
            cursor = s.cursor();
            if (cursor)
                screen_->cursor_on();
            else
                screen_->cursor_off();
        }
    });
}

Runtime::~Runtime() {
    // Tables close first, while everything they report to still exists; nobody is asked
    // questions any more at this point, so faults on the way out are only recorded.
    errors_->set_presenter(nullptr);
    settings_->set_listener(nullptr);
    tables_.reset();
}

}  // namespace tessaro::platform

#include "platform/runtime/runtime.h"

#include "pc/machine.h"
#include "platform/commands/overlay.h"
#include "platform/editor/text_buffer.h"
#include "platform/editor/text_editor.h"
#include "platform/io/error_screen.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/printer_channel.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/procedures.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/tables/data_directory.h"
#include "platform/tables/work_areas.h"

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
    data_ = std::make_unique<DataDirectory>(machine.dos);
    install_error_screen(*errors_, *screen_, *keyboard_);

    tables_->set_deleted(settings_->deleted());
    tables_->set_exact(settings_->exact());
    settings_->set_listener([this, printing = false](const Settings& s) mutable {
        const bool now_printing = s.print() || s.device() == Device::Printer;
        if (printing && !now_printing) printer_->end_job();
        printing = now_printing;
        if (s.deleted() != tables_->deleted_hidden()) tables_->set_deleted(s.deleted());
        if (s.exact() != tables_->exact()) tables_->set_exact(s.exact());
    });
    // Not only when the setting changes: a list window that hid the cursor through the library
    // left the setting on, and a SET CURSOR ON after it must still show the cursor.
    settings_->set_cursor_listener([this](bool on) {
        if (on)
            screen_->cursor_on();
        else
            screen_->cursor_off();
    });
}

Runtime::~Runtime() {
    // Tables close first, while everything they report to still exists; nobody is asked
    // questions any more at this point, so faults on the way out are only recorded.
    errors_->set_presenter(nullptr);
    settings_->set_listener(nullptr);
    settings_->set_cursor_listener(nullptr);
    tables_.reset();
}

// The field input and the editor as the screens make them: on the run time's own services.
FieldInput::FieldInput(Runtime& runtime)
    : FieldInput(runtime.screen(), runtime.keyboard(), runtime.settings(), runtime.variables(),
                 &runtime.procedures(), &runtime.input_control()) {
    fields_ = &runtime.tables().fields();
}

TextEditor::TextEditor(Runtime& runtime, TextBuffer& text, TextEditorOptions options)
    : TextEditor(runtime.screen(), runtime.keyboard(), &runtime.procedures(), text,
                 std::move(options)) {}

std::string MEMOEDIT(Runtime& runtime, const std::string& text, const TextEditorOptions& options) {
    TextBuffer buffer(text);
    TextEditor editor(runtime, buffer, options);
    return editor.run() == EditEnd::Saved ? buffer.text() : text;
}

}  // namespace tessaro::platform

// The run time as the system uses it: one object that holds the services every procedure of
// the system calls (variables, procedures, tables, screen, keyboard, settings, printer channel,
// error handler) on top of the emulated PC.
#pragma once
#include <memory>

namespace tessaro::pc {
class Machine;
}

namespace tessaro::platform {

class Variables;      // platform/variables.h
class Procedures;     // platform/procedures.h
class WorkAreas;      // platform/work_areas.h
class ErrorHandler;   // platform/error_handler.h
class Screen;         // platform/screen.h
class Keyboard;       // platform/keyboard.h
class Settings;       // platform/settings.h
class PrinterChannel; // platform/printer_channel.h
class InputControl;   // platform/field_input.h
class Overlay;        // platform/overlay.h
class DataDirectory;  // platform/tables/data_directory.h

class Runtime {
public:
    explicit Runtime(pc::Machine& machine);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    pc::Machine& machine() { return machine_; }
    Variables& variables() { return *variables_; }
    Procedures& procedures() { return *procedures_; }
    WorkAreas& tables() { return *tables_; }
    ErrorHandler& errors() { return *errors_; }
    Screen& screen() { return *screen_; }
    Keyboard& keyboard() { return *keyboard_; }
    Settings& settings() { return *settings_; }
    PrinterChannel& printer() { return *printer_; }
    // The field input running now, so that a key procedure can end it.
    InputControl& input_control() { return *input_control_; }
    // The program-swapping interface (OVERLAY, O_USEEXT).
    Overlay& overlay() { return *overlay_; }
    // Where the system's own files are, and their names (unset: the current directory).
    DataDirectory& data() { return *data_; }

private:
    pc::Machine& machine_;
    std::unique_ptr<Variables> variables_;
    std::unique_ptr<Procedures> procedures_;
    std::unique_ptr<ErrorHandler> errors_;
    std::unique_ptr<WorkAreas> tables_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<PrinterChannel> printer_;
    std::unique_ptr<InputControl> input_control_;
    std::unique_ptr<Overlay> overlay_;
    std::unique_ptr<DataDirectory> data_;
};

}  // namespace tessaro::platform

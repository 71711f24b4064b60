// The geometry slots of the seven list windows (MX_TRn, MX_TCn, MX_BRn, MX_BCn): their
// defaults, and the reset of a slot whose window was refused (a geometry that no longer fits
// the screen), so that the next attempt can open it.
#pragma once

namespace tessaro::platform {
class Value;
class Variables;
}

namespace tessaro::common {

// Top row, left column, bottom row, right column of one list window, frame included.
struct GeometrySlot {
    int top, left, bottom, right;
};

// 1 main menu, 2 phone directory, 3 maintenance, 4 directory tree, 5 directory file list,
// 6 file viewer, 7 help.
inline constexpr int kGeometrySlots = 7;

// The default of a slot (1 to 7).
GeometrySlot default_geometry(int slot);
// The four variables of a slot.
GeometrySlot geometry(const platform::Variables& vars, int slot);
void set_geometry(platform::Variables& vars, int slot, const GeometrySlot& g);
// The four variables of a slot themselves (made .F. where they do not exist), for the list
// window that keeps its place in them as the user moves or resizes it.
struct GeometryVariables {
    platform::Value &top, &left, &bottom, &right;
};
GeometryVariables geometry_variables(platform::Variables& vars, int slot);
// Puts one slot back to its default.
void reset_geometry(platform::Variables& vars, int slot);
// Assigns all 28 defaults.
void assign_default_geometry(platform::Variables& vars);

// What a screen does after its list window has ended.
enum class AfterWindow { Go, OpenAgain, Leave };

// The refusals of one screen's list window, for a screen that loops on it: a window refused
// because it no longer fits the screen (fewer rows than when it was moved) is put back at its
// default place and opened again, once; refused again, or refused for another reason (a table
// that cannot be shown), the screen ends. A window that opened starts the count afresh.
class WindowRefusals {
public:
    explicit WindowRefusals(int slot) : slot_(slot) {}
    // After the window of the slot returned `result`: Go on with the screen's own flow, open the
    // window again, or leave the screen.
    AfterWindow after(platform::Variables& vars, int result);

private:
    int slot_;
    bool reset_once_ = false;
};

}  // namespace tessaro::common

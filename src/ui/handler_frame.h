// A list screen: a table browser under a row-0 legend whose function keys run handlers inside
// the browser (program-list maintenance, the phone directory). Such a screen is a table of
// {legend item, handler} and the loop below: the loop binds the handlers' keys while the
// browser runs; a handler runs in a HandlerFrame, which highlights its legend item, keeps the
// other handlers from starting inside it, and on the way out leaves an Esc for the browser to
// end on and tells the loop how to go on (open the list again, on which record, or leave).
#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "extlib/scoped_pointer.h"
#include "extlib/shared_variables.h"
#include "ui/legends.h"

namespace tessaro::ui {

struct Toolkit;

// A handler: the procedure its legend item names (the item gives its key, text and column).
struct ListHandler {
    std::string_view procedure;
    void (*run)(Toolkit&);
};

// How a list opened again shows the record a handler left for it.
enum class ReopenAt {
    FirstLine,  // on the browser's first line
    // where the list was: the window keeps the record it had on its first line when it can,
    // scrolled only as far as it takes to show the record
    KeptPlace,
};

struct ListScreen {
    int legend;                             // the legend on row 0 (also MOU_LOOP's value)
    std::span<const ListHandler> handlers;
    ReopenAt reopen_at = ReopenAt::FirstLine;
    // Keys bound by the screen's caller that no handler may start inside another with.
    std::span<const int> caller_keys = {};
};

// Registers each handler under its procedure name.
void define_list_procedures(Toolkit& tk, const ListScreen& screen);

// What the list loop does once its browser has ended.
struct ListOutcome {
    enum class Next { Reopen, Leave };
    Next next = Next::Reopen;
    // Reopen: the record to highlight; none: the table as the browser left it.
    std::optional<long> record;
    // The record highlighted when the handler began (where the list was).
    long began_on = 0;
};

// The frame a handler runs in. Made: the mouse pointer hidden, the handler's legend item in
// ENHANC, the SCREEN colour, the screen's keys unbound. Ended, however the handler ends: the
// item in STATUS again, the WINDOW colour, the pointer shown, one Esc in the keyboard for the
// browser to end on, and the outcome given to the list loop running (when one is).
class HandlerFrame {
public:
    // `label` stands in for the item's text, written at its column, when not empty.
    HandlerFrame(Toolkit& tk, const ListScreen& screen, std::string_view procedure,
                 std::string_view label = {});
    ~HandlerFrame();
    HandlerFrame(const HandlerFrame&) = delete;
    HandlerFrame& operator=(const HandlerFrame&) = delete;

    // The list opens again with `record` highlighted (0: the first record). Unless told
    // otherwise it highlights the record highlighted when the handler began.
    void reopen_at(long record);
    // The screen ends once its browser has.
    void leave();

private:
    void show_item(const shared::Shared<std::string>& colour_variable);

    Toolkit& tk_;
    std::optional<LegendItem> item_;
    std::string label_;
    ListOutcome outcome_;
    extlib::ScopedPointer pointer_;
    LegendKeys unbound_;
    std::deque<platform::ScopedKey> caller_keys_;
};

// The list loop. Each pass binds the handlers' keys, shows the pointer, runs `browse` (one
// browser call, its result returned) and unbinds the keys again. When a handler ended the
// browser, its outcome decides: open the list again with the table on the handler's record
// (as the screen's ReopenAt says), or leave. Otherwise `after` judges the browser's result
// (a refused window, Esc) and says whether to browse again, with the table where the browser
// left it, or to leave. Returns when the screen is left.
void run_list(Toolkit& tk, const ListScreen& screen, const std::function<int()>& browse,
              const std::function<ListOutcome::Next(int result)>& after);

}  // namespace tessaro::ui

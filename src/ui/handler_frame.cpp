#include "ui/handler_frame.h"

#include <algorithm>

#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/procedures.h"
#include "platform/lang/value.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/work_areas.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::ui {

namespace {

// Where the innermost list loop running takes its handler's outcome (none: no loop runs, as
// when a handler is called on its own). There is one flow of control; loops nest.
std::optional<ListOutcome>* g_outcome = nullptr;

class Running {
public:
    explicit Running(std::optional<ListOutcome>* slot) : outer_(g_outcome) { g_outcome = slot; }
    ~Running() { g_outcome = outer_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    std::optional<ListOutcome>* outer_;
};

long current_record(platform::Runtime& rt) {
    platform::WorkAreas& t = rt.tables();
    return t.used() ? t.recno() : 0;
}

// The browser's start when it opens again: its first line's record and the line highlighted.
struct Resume {
    long top = 0;
    long line = 1;
};

// The window from `r.top`, when it would show blank lines below its last entry while entries
// lie above it: moved back over those entries until it is full or starts on the first, the
// highlight staying on its record (and in the window).
Resume filled(platform::WorkAreas& t, Resume r, long lines) {
    t.go(r.top);
    long shown = 0;
    for (; shown < lines && !t.eof(); ++shown) t.skip(1);
    t.go(r.top);
    while (shown < lines && r.line < lines) {
        const long here = t.recno();
        t.skip(-1);
        if (t.bof() || t.recno() == here) break;
        r.top = t.recno();
        ++r.line;
        ++shown;
    }
    return r;
}

// `record` where the list was: the window had, `line` lines before the record highlighted
// when the handler began, its first line; it keeps that first line while the record is
// within `lines` lines of it, else it starts on the record (one before it) or ends on it
// (one after it). A window that would then show blank lines below while entries lie above
// shows as many entries as it can. The lists this serves are in record order (they have no
// index).
Resume kept_place(platform::WorkAreas& t, const ListOutcome& o, long record, long lines, long line) {
    const long count = t.reccount();
    t.go(o.began_on);
    for (long i = 1; i < line && !t.bof(); ++i) t.skip(-1);
    long top = t.recno();
    // The first line's record is gone and nothing came after it.
    if (top > count) top = record;
    if (record < top) return filled(t, {record, 1}, lines);
    t.go(top);
    for (long i = 1; i <= lines; ++i) {
        if (t.recno() == record) return filled(t, {top, i}, lines);
        if (t.eof()) break;
        t.skip(1);
    }
    t.go(record);
    long at = 1;
    for (; at < lines; ++at) {
        const long here = t.recno();
        t.skip(-1);
        if (t.bof() || t.recno() == here) break;
    }
    return {t.recno(), at};
}

// Puts the table where the list opens again after `o`; the resume point when the browser is
// to start on another line than its first.
std::optional<Resume> reopen(Toolkit& tk, ReopenAt how, const ListOutcome& o) {
    platform::Runtime& rt = tk.runtime;
    platform::WorkAreas& t = rt.tables();
    std::optional<Resume> resume;
    if (!o.record || !t.used()) return resume;
    rt.errors().attempt([&] {
        const long count = t.reccount();
        long record = *o.record;
        if (record < 1) {
            t.go_top();
            record = t.recno();
        }
        if (how == ReopenAt::FirstLine) {
            if (record <= count) t.go(record);
            else t.go_top();
            return;
        }
        const long lines = std::max(1L, setting(tk, slot::kLastBottom) - setting(tk, slot::kLastTop) - 3);
        const long line = std::clamp(setting(tk, slot::kActiveLine), 1L, lines);
        resume = kept_place(t, o, std::min(record, count + 1), lines, line);
        t.go(resume->top);
    });
    return resume;
}

}  // namespace

void define_list_procedures(Toolkit& tk, const ListScreen& screen) {
    Toolkit* t = &tk;
    for (const ListHandler& h : screen.handlers) {
        auto run = h.run;
        tk.runtime.procedures().define(h.procedure, [t, run](std::span<const platform::Value>) {
            run(*t);
            return platform::Value();
        });
    }
}

HandlerFrame::HandlerFrame(Toolkit& tk, const ListScreen& screen, std::string_view procedure,
                           std::string_view label)
    : tk_(tk),
      item_(legend_item(screen.legend, procedure)),
      label_(label.empty() && item_ ? item_->text : label),
      pointer_(tk.lib, false),
      unbound_(tk.runtime, screen.legend, false) {
    outcome_.began_on = current_record(tk.runtime);
    outcome_.record = outcome_.began_on;
    show_item(shared::kEnhanc);
    use_colour_variable(tk, shared::kScreen);
    for (int code : screen.caller_keys) caller_keys_.emplace_back(tk.runtime.keyboard(), code);
}

HandlerFrame::~HandlerFrame() {
    show_item(shared::kStatus);
    use_colour_variable(tk_, shared::kWindow);
    if (g_outcome) *g_outcome = outcome_;
    tk_.runtime.keyboard().stuff_code(key::kEsc);
}

void HandlerFrame::reopen_at(long record) {
    outcome_.next = ListOutcome::Next::Reopen;
    outcome_.record = record;
}

void HandlerFrame::leave() { outcome_.next = ListOutcome::Next::Leave; }

void HandlerFrame::show_item(const shared::Shared<std::string>& colour_variable) {
    if (!item_) return;
    use_colour_variable(tk_, colour_variable);
    tk_.runtime.screen().say(0, item_->column, label_);
}

void run_list(Toolkit& tk, const ListScreen& screen, const std::function<int()>& browse,
              const std::function<ListOutcome::Next(int result)>& after) {
    platform::Runtime& rt = tk.runtime;
    std::optional<Resume> resume;
    for (;;) {
        std::optional<ListOutcome> handled;
        int result = 0;
        {
            Running running(&handled);
            LegendKeys keys(rt, screen.legend);
            extlib::ScopedPointer pointer(tk.lib, true);
            const long resumed = setting(tk, slot::kResume);
            if (resume) {
                set_setting(tk, slot::kResume, 1);
                set_setting(tk, slot::kPosition, resume->top);
                set_setting(tk, slot::kActiveLine, resume->line);
            }
            result = browse();
            set_setting(tk, slot::kResume, resumed);
        }
        resume.reset();
        if (!handled) {
            if (after(result) == ListOutcome::Next::Leave) return;
            continue;
        }
        if (handled->next == ListOutcome::Next::Leave) return;
        resume = reopen(tk, screen.reopen_at, *handled);
    }
}

}  // namespace tessaro::ui

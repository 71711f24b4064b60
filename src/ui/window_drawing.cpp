#include "ui/window_drawing.h"

#include <string>

#include "extlib/library.h"
#include "extlib/screen_functions.h"
#include "platform/io/screen.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"

namespace tessaro::ui {

namespace {

// One edge's step toward its target: up to two cells per pass; `done` is set on the pass
// after the edge arrived, so the target frame is drawn once.
void step_edge(int& edge, int target, bool& done) {
    if (edge == target) {
        done = true;
        return;
    }
    int dir = target < edge ? -1 : 1;
    edge += dir;
    if (edge != target) edge += dir;
}

void draw_frame(Toolkit& tk, const Rect& r, std::string_view frame) {
    auto& lib = tk.lib;
    extlib::SCROLL(lib, r.top, r.left, r.bottom, r.right, 0);
    if (r.bottom > r.top && r.right > r.left) {
        extlib::BOX(lib, r.top, r.left, r.bottom, r.right, frame, -1);
        return;
    }
    // A rectangle of one row or one column has no inside: a line of the frame's sides.
    std::uint8_t attr = tk.runtime.screen().current();
    auto& screen = tk.runtime.screen();
    if (r.top == r.bottom) {
        for (int c = r.left; c <= r.right; ++c) screen.put(r.top, c, frame[1], attr);
    } else {
        for (int row = r.top; row <= r.bottom; ++row) screen.put(row, r.left, frame[7], attr);
    }
}

}  // namespace

std::vector<Rect> explode_frames(const Rect& target) {
    // A half is raised to the next whole number (rows 10 and 13 give 12).
    auto centre = [](int a, int b) {
        int s = a + b;
        return s >= 0 ? (s + 1) / 2 : -((-s) / 2);
    };
    int row = centre(target.top, target.bottom);
    int col = centre(target.left, target.right);
    Rect r{row, col, row, col};
    bool top_done = false, left_done = false, bottom_done = false, right_done = false;
    std::vector<Rect> frames;
    do {
        frames.push_back(r);
        step_edge(r.top, target.top, top_done);
        step_edge(r.left, target.left, left_done);
        step_edge(r.bottom, target.bottom, bottom_done);
        step_edge(r.right, target.right, right_done);
    } while (!(top_done && left_done && bottom_done && right_done));
    return frames;
}

bool select_colour_name(Toolkit& tk, std::string_view colour_name) {
    const auto variable = colour_variable_for(colour_name);
    if (!variable) return false;
    use_colour_variable(tk, *variable);
    return true;
}

void use_colour_variable(Toolkit& tk, const shared::Shared<std::string>& variable) {
    tk.runtime.screen().set_colour_string(tk.runtime.variables().get(variable));
}

void use_colour_variable(Toolkit& tk, std::string_view variable) {
    tk.runtime.screen().set_colour_string(tk.runtime.variables().get_string(variable));
}

bool EXPLODE(Toolkit& tk, int top, int left, int bottom, int right, bool double_frame,
             std::string_view colour_name) {
    select_colour_name(tk, colour_name);
    std::string_view frame = double_frame ? kDoubleTopFrame : kSingleFrame;
    for (const Rect& r : explode_frames(Rect{top, left, bottom, right})) draw_frame(tk, r, frame);
    return true;
}

void framed_window(Toolkit& tk, int top, int left, int bottom, int right,
                   const shared::Shared<std::string>& colour) {
    use_colour_variable(tk, colour);
    EXPLODE(tk, top, left, bottom, right, true, {});  // no name: the colour just selected
    extlib::BOX(tk.lib, top, left, bottom, right, kDoubleTopFrame, -1, 3, 8);
}

int center_column(int length) {
    int twice = 80 - length;  // 40 - length / 2, the fraction dropped (rounded down)
    return twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
}

void CENTER(Toolkit& tk, int row, std::string_view message) {
    auto first = message.find_first_not_of(' ');
    if (first == std::string_view::npos) return;
    auto last = message.find_last_not_of(' ');
    std::string_view text = message.substr(first, last - first + 1);
    int col = center_column(static_cast<int>(text.size()));
    if (col < 0) {
        text.remove_prefix(static_cast<std::size_t>(-col));
        col = 0;
    }
    tk.runtime.screen().say(row, col, text);
}

}  // namespace tessaro::ui

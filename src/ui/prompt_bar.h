// The prompt bar: the user picks one of a set of prompts placed anywhere on the screen with
// the arrow keys, a hot letter (the prompt's first non-blank character) or the mouse.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace tessaro::ui {

// Results besides the prompt number (1..n) and 0 for Esc, with `exceptions` on: a click on
// no prompt (Esc made the last key), Left, Right.
namespace prompt_result {
constexpr int kClickElsewhere = -1, kLeft = -2, kRight = -3;
}

// Optional messages, one per prompt, written centred over the screen's width at `row` for the
// highlighted prompt.
struct PromptMessages {
    std::vector<std::string> texts;
    int row = 0;
};

// Prompt i is at rows[i], columns[i]; `initial` (1-based) starts highlighted. Without an
// attribute (or with -1) prompts use the standard colour and the highlight the enhanced one;
// with one, that attribute and its reverse.
int M_PROMPT(Toolkit& tk, bool exceptions, int initial, const std::vector<int>& rows,
             const std::vector<int>& columns, const std::vector<std::string>& prompts,
             std::optional<int> attribute = std::nullopt,
             const std::optional<PromptMessages>& messages = std::nullopt);

// The hot letter of a prompt: its first non-blank character, upper-cased; 0 for a blank one.
int hot_letter(const std::string& prompt);

}  // namespace tessaro::ui

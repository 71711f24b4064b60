/*
 * Replaces &name references in an expression's text with the value of that text variable before
 * the text is compiled, leaving quoted and bracketed literals alone.
 */
#include "platform/lang/expression.h"
#include "platform/lang/variables.h"

namespace tessaro::platform {

namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_word(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::string expand_macros(std::string_view text, const Variables& variables) {
    std::string out;
    out.reserve(text.size());
    char previous = ' ';  // last character outside blanks, to tell a subscript from a text
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A '[' after a word character, ')' or ']' opens a subscript, where macros still expand;
        // elsewhere it opens a literal.
        const bool opens_text = c == '"' || c == '\'' ||
                                (c == '[' && !is_word(previous) && previous != ')' && previous != ']');
        if (opens_text) {
            const char close = c == '[' ? ']' : c;
            std::size_t end = text.find(close, i + 1);
            // An unclosed literal is copied through to the end; tokenize raises the fault.
            end = end == std::string_view::npos ? text.size() : end + 1;
            out.append(text.substr(i, end - i));
            i = end;
            previous = close;
            continue;
        }
        if (c == '&' && i + 1 < text.size() && is_alpha(text[i + 1])) {
            std::size_t j = i + 1;
            while (j < text.size() && is_word(text[j])) ++j;
            const std::string_view name = text.substr(i + 1, j - i - 1);
            // One dot directly after the name ends it and is dropped: with T holding CUST, "&T.NO"
            // becomes CUSTNO.
            const std::size_t after = j < text.size() && text[j] == '.' ? j + 1 : j;
            const Value* v = variables.find(name);
            if (v && v->is_string()) {
                out += v->str();
                // The inserted value is not scanned again, so a value naming itself cannot loop.
                i = after;
                previous = out.empty() ? ' ' : out.back();
                continue;
            }
            // An unknown or non-text variable leaves the reference as written; tokenize has no '&'
            // token and faults on it.
            out.append(text.substr(i, j - i));
            i = j;
            previous = text[j - 1];
            continue;
        }
        out += c;
        if (c != ' ' && c != '\t') previous = c;
        ++i;
    }
    return out;
}

}  // namespace tessaro::platform

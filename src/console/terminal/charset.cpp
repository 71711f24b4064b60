#include "console/terminal/charset.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/cp437.h"

namespace tessaro::console::terminal {

namespace {

// Unicode characters the DEC special graphics set has, and their bytes in it.
struct Dec {
    char32_t u;
    char ch;
};
constexpr Dec kDec[] = {
    {U'◆', '`'}, {U'▒', 'a'}, {U'░', 'a'}, {U'▓', 'a'}, {U'°', 'f'}, {U'±', 'g'}, {U'┘', 'j'},
    {U'┐', 'k'}, {U'┌', 'l'}, {U'└', 'm'}, {U'┼', 'n'}, {U'─', 'q'}, {U'├', 't'}, {U'┤', 'u'},
    {U'┴', 'v'}, {U'┬', 'w'}, {U'│', 'x'}, {U'≤', 'y'}, {U'≥', 'z'}, {U'π', '{'}, {U'£', '}'},
    {U'·', '~'}, {U'∙', '~'},
};

// The double and mixed frames drawn with the single ones.
char32_t single_line(char32_t u) {
    switch (u) {
        case U'═': return U'─';
        case U'║': return U'│';
        case U'╔': case U'╒': case U'╓': return U'┌';
        case U'╗': case U'╕': case U'╖': return U'┐';
        case U'╚': case U'╘': case U'╙': return U'└';
        case U'╝': case U'╛': case U'╜': return U'┘';
        case U'╠': case U'╞': case U'╟': return U'├';
        case U'╣': case U'╡': case U'╢': return U'┤';
        case U'╦': case U'╤': case U'╥': return U'┬';
        case U'╩': case U'╧': case U'╨': return U'┴';
        case U'╬': case U'╪': case U'╫': return U'┼';
        default: return u;
    }
}

// Near ASCII for the rest.
char ascii_near(char32_t u) {
    switch (u) {
        case U'↑': case U'▲': case U'⌂': return '^';
        case U'↓': case U'▼': return 'v';
        case U'←': case U'◄': return '<';
        case U'→': case U'►': return '>';
        case U'↕': case U'↨': return '|';
        case U'↔': return '-';
        case U'█': case U'▄': case U'▀': case U'▌': case U'▐': case U'■': return '#';
        case U'•': case U'◘': case U'○': case U'◙': case U'☼': case U'♦': case U'♣':
        case U'♠': case U'♥': return '*';
        case U'¿': return '?';
        case U'¡': return '!';
        case U'«': return '<';
        case U'»': return '>';
        case U'÷': return '/';
        case U'ß': return 's';
        case U'ƒ': return 'f';
        case U'µ': return 'u';
        case U'√': return 'v';
        case U'∞': return '8';
        case U'≈': case U'≡': return '=';
        case U'ⁿ': return 'n';
        case U'²': return '2';
        case U'¢': return 'c';
        case U'¥': return 'Y';
        case U'₧': return 'P';
        case U'ª': return 'a';
        case U'º': return 'o';
        case U'¬': return '-';
        case U'½': case U'¼': return '/';
        case U'\u00A0': return ' ';
        default: break;
    }
    // Letters with marks: the letter itself.
    static constexpr struct {
        char32_t first, last;
        char ch;
    } kLetters[] = {
        {U'à', U'å', 'a'}, {U'À', U'Å', 'A'}, {U'è', U'ë', 'e'}, {U'È', U'Ë', 'E'},
        {U'ì', U'ï', 'i'}, {U'Ì', U'Ï', 'I'}, {U'ò', U'ö', 'o'}, {U'Ò', U'Ö', 'O'},
        {U'ù', U'ü', 'u'}, {U'Ù', U'Ü', 'U'}, {U'ç', U'ç', 'c'}, {U'Ç', U'Ç', 'C'},
        {U'ñ', U'ñ', 'n'}, {U'Ñ', U'Ñ', 'N'}, {U'ÿ', U'ÿ', 'y'}, {U'æ', U'æ', 'e'},
        {U'Æ', U'Æ', 'E'}, {U'α', U'α', 'a'}, {U'Γ', U'Γ', 'G'}, {U'Σ', U'Σ', 'S'},
        {U'σ', U'σ', 's'}, {U'τ', U'τ', 't'}, {U'Φ', U'Φ', 'F'}, {U'Θ', U'Θ', 'O'},
        {U'Ω', U'Ω', 'O'}, {U'δ', U'δ', 'd'}, {U'φ', U'φ', 'f'}, {U'ε', U'ε', 'e'},
        {U'∩', U'∩', 'n'}, {U'⌐', U'⌐', '-'}, {U'⌠', U'⌡', '|'},
    };
    for (const auto& l : kLetters)
        if (u >= l.first && u <= l.last) return l.ch;
    return '?';
}

std::array<NarrowGlyph, 256> build() {
    std::array<NarrowGlyph, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const char32_t u = single_line(pc::cp437_to_unicode(static_cast<std::uint8_t>(b)));
        NarrowGlyph g;
        if (u >= 0x20 && u < 0x7F) {
            g.ch = static_cast<char>(u);
        } else {
            g.ch = ascii_near(u);
            for (const Dec& d : kDec)
                if (d.u == u) g = NarrowGlyph{d.ch, true};
        }
        t[static_cast<std::size_t>(b)] = g;
    }
    t[0] = NarrowGlyph{' ', false};
    return t;
}

bool names_utf8(const char* codeset) {
    std::string s = codeset ? codeset : "";
    std::string lower;
    for (char c : s)
        if (c != '-' && c != '_') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "utf8";
}

}  // namespace

Charset charset_from_environment() {
    // The locale is looked at without being made the program's own (which would change how
    // the C library treats the bytes of code page 437).
    locale_t l = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) {
        // A locale the system does not have: its name still says what the terminal speaks.
        for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(v);
            if (!value || !*value) continue;
            std::string name = value;
            const auto dot = name.find('.');
            const std::string codeset = dot == std::string::npos ? "" : name.substr(dot + 1, name.find('@') - dot - 1);
            return names_utf8(codeset.c_str()) ? Charset::Utf8 : Charset::Narrow;
        }
        return Charset::Narrow;
    }
    const bool utf8 = names_utf8(::nl_langinfo_l(CODESET, l));
    ::freelocale(l);
    return utf8 ? Charset::Utf8 : Charset::Narrow;
}

NarrowGlyph narrow_glyph(std::uint8_t cp437) {
    static const std::array<NarrowGlyph, 256> table = build();
    return table[cp437];
}

}  // namespace tessaro::console::terminal

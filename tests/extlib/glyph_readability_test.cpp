// Readability of the character-set fonts: the features a person reading the main menu relies
// on to tell one character from another in a cell eight pixels wide (a counter in a, e and 8,
// the outer stems of M, an unbroken upright in F, H and L, the bar of t, the dot of i...).
// Every rule runs over every font in both heights, and over the adapter's own characters; a
// font that breaks a rule by design is exempted in the table with its reason. The rules are
// first shown to reject shapes that did misread on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "extlib/fonts/glyph_tables.h"
#include "pc/video.h"

namespace tessaro::extlib {
namespace {

constexpr int kWidth = 8;

// One glyph: a byte a scan line from the top, bit 7 the leftmost pixel.
struct Glyph {
    std::vector<std::uint8_t> rows;

    int height() const { return static_cast<int>(rows.size()); }
    bool at(int r, int c) const {
        return r >= 0 && r < height() && c >= 0 && c < kWidth &&
               (rows[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0;
    }
    bool inked(int r) const { return rows[static_cast<std::size_t>(r)] != 0; }
    int left(int r) const {
        for (int c = 0; c < kWidth; ++c)
            if (at(r, c)) return c;
        return -1;
    }
    int right(int r) const {
        for (int c = kWidth - 1; c >= 0; --c)
            if (at(r, c)) return c;
        return -1;
    }
    int top() const {
        for (int r = 0; r < height(); ++r)
            if (inked(r)) return r;
        return -1;
    }
    int bottom() const {
        for (int r = height() - 1; r >= 0; --r)
            if (inked(r)) return r;
        return -1;
    }
    int leftmost() const {
        int c = kWidth;
        for (int r = 0; r < height(); ++r)
            if (inked(r)) c = std::min(c, left(r));
        return c;
    }
    int rightmost() const {
        int c = -1;
        for (int r = 0; r < height(); ++r) c = std::max(c, right(r));
        return c;
    }
};

Glyph drawing(std::initializer_list<const char*> lines) {
    Glyph g;
    for (const char* line : lines) {
        std::uint8_t bits = 0;
        for (int c = 0; c < kWidth && line[c] != '\0'; ++c)
            if (line[c] == '#') bits = static_cast<std::uint8_t>(bits | (0x80 >> c));
        g.rows.push_back(bits);
    }
    return g;
}

// The glyphs of one font at one height.
using Font = std::function<Glyph(char)>;

Font table_font(const fonts::GlyphTable& t, int height) {
    return [&t, height](char ch) {
        const auto rows = t.rows(height);
        const auto at = static_cast<std::size_t>((static_cast<unsigned char>(ch) - t.first) * height);
        return Glyph{{rows.begin() + static_cast<std::ptrdiff_t>(at),
                      rows.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(height))}};
    };
}

Font rom_font(int height) {
    return [height](char ch) {
        const auto rom = pc::rom_font(height);
        const auto at = static_cast<std::size_t>(static_cast<unsigned char>(ch)) * static_cast<std::size_t>(height);
        return Glyph{{rom.begin() + static_cast<std::ptrdiff_t>(at),
                      rom.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(height))}};
    };
}

// --- what a glyph is made of ----------------------------------------------------------------

// The counters: unlit regions that the background around the glyph cannot reach (moving up,
// down, left and right), each as its rows and size.
struct Counter {
    int top = 0, bottom = 0, size = 0;
};

std::vector<Counter> counters(const Glyph& g) {
    const int h = g.height();
    std::vector<int> mark(static_cast<std::size_t>(h * kWidth), 0);  // 1 outside, 2.. a counter
    auto cell = [&](int r, int c) -> int& { return mark[static_cast<std::size_t>(r * kWidth + c)]; };
    std::vector<std::pair<int, int>> todo;
    auto fill = [&](int r0, int c0, int id) {
        Counter k{r0, r0, 0};
        todo.assign(1, {r0, c0});
        cell(r0, c0) = id;
        while (!todo.empty()) {
            auto [r, c] = todo.back();
            todo.pop_back();
            ++k.size;
            k.top = std::min(k.top, r);
            k.bottom = std::max(k.bottom, r);
            const int dr[] = {1, -1, 0, 0}, dc[] = {0, 0, 1, -1};
            for (int d = 0; d < 4; ++d) {
                const int rr = r + dr[d], cc = c + dc[d];
                if (rr < 0 || rr >= h || cc < 0 || cc >= kWidth || g.at(rr, cc) || cell(rr, cc)) continue;
                cell(rr, cc) = id;
                todo.emplace_back(rr, cc);
            }
        }
        return k;
    };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < kWidth; ++c)
            if ((r == 0 || r == h - 1 || c == 0 || c == kWidth - 1) && !g.at(r, c) && !cell(r, c))
                fill(r, c, 1);
    std::vector<Counter> found;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < kWidth; ++c)
            if (!g.at(r, c) && !cell(r, c)) found.push_back(fill(r, c, static_cast<int>(found.size()) + 2));
    return found;
}

// A one-pixel pinhole does not show as a counter on the screen.
int visible_counters(const Glyph& g) {
    const auto all = counters(g);
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const Counter& k) { return k.size >= 2; }));
}

// Separate strokes: groups of lit pixels touching along a side or a corner.
int strokes(const Glyph& g) {
    const int h = g.height();
    std::vector<bool> seen(static_cast<std::size_t>(h * kWidth), false);
    int n = 0;
    for (int r0 = 0; r0 < h; ++r0) {
        for (int c0 = 0; c0 < kWidth; ++c0) {
            if (!g.at(r0, c0) || seen[static_cast<std::size_t>(r0 * kWidth + c0)]) continue;
            ++n;
            std::vector<std::pair<int, int>> todo{{r0, c0}};
            seen[static_cast<std::size_t>(r0 * kWidth + c0)] = true;
            while (!todo.empty()) {
                auto [r, c] = todo.back();
                todo.pop_back();
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int rr = r + dr, cc = c + dc;
                        if (!g.at(rr, cc) || seen[static_cast<std::size_t>(rr * kWidth + cc)]) continue;
                        seen[static_cast<std::size_t>(rr * kWidth + cc)] = true;
                        todo.emplace_back(rr, cc);
                    }
            }
        }
    }
    return n;
}

// Runs of lit pixels down a column, or along a row.
int runs_down(const Glyph& g, int c) {
    int n = 0;
    for (int r = 0; r < g.height(); ++r) n += g.at(r, c) && !g.at(r - 1, c);
    return n;
}
int runs_across(const Glyph& g, int r) {
    int n = 0;
    for (int c = 0; c < kWidth; ++c) n += g.at(r, c) && !g.at(r, c - 1);
    return n;
}

int lit_in_column(const Glyph& g, int c) {
    int n = 0;
    for (int r = 0; r < g.height(); ++r) n += g.at(r, c);
    return n;
}

// --- the rules: each says what is wrong, or nothing ------------------------------------------

using Check = std::function<std::string(const Font&, char)>;

Check has_counters(int wanted) {
    return [wanted](const Font& font, char ch) -> std::string {
        const int n = visible_counters(font(ch));
        if (n >= wanted) return {};
        return std::to_string(n) + " counter(s) of two pixels or more, not " + std::to_string(wanted);
    };
}

std::string one_counter(const Font& font, char ch) {
    const auto n = counters(font(ch)).size();
    return n == 1 ? std::string() : std::to_string(n) + " counters";
}

// e: one eye, and below it an opening on the right (closed below, it reads as o or 8).
std::string opens_below_its_eye(const Font& font, char ch) {
    const Glyph g = font(ch);
    const auto eyes = counters(g);
    if (eyes.size() != 1) return std::to_string(eyes.size()) + " counters, not one eye";
    for (int r = eyes[0].bottom + 1; r < g.bottom(); ++r)
        if (!g.inked(r) || g.right(r) <= g.rightmost() - 2) return {};
    return "closed below its eye";
}

// a: more than an o with its corners squared (which reads as o).
std::string differs_from_o(const Font& font, char ch) {
    const Glyph a = font(ch), o = font('o');
    int differ = 0;
    for (int r = 0; r < a.height(); ++r)
        for (int c = 0; c < kWidth; ++c) differ += a.at(r, c) != o.at(r, c);
    return differ >= 5 ? std::string() : "only " + std::to_string(differ) + " pixels from o";
}

// t: a bar across the top of its stem that reaches past it on the right (else it reads as l).
std::string bar_past_the_stem(const Font& font, char ch) {
    const Glyph g = font(ch);
    for (int r = g.top(); r < g.bottom(); ++r) {
        if (!g.inked(r) || !g.inked(r + 1)) continue;
        const int wide = g.right(r) - g.left(r), below = g.right(r + 1) - g.left(r + 1);
        if (wide >= below + 2 && g.right(r) > g.right(r + 1)) return {};
    }
    return "no bar reaching past its stem";
}

// 0 and 1 stand well above the lower case (old-style figures read as o and as I or x).
std::string above_the_lower_case(const Font& font, char ch) {
    const int top = font(ch).top(), o = font('o').top();
    if (top <= o - 2) return {};
    return "top row " + std::to_string(top) + ", o's " + std::to_string(o);
}

// M and N: down the lower half both outer edges are stems, stepping at most a column a row and
// keeping the glyph's width to within two pixels (a stem lost to thresholding leaves the
// diagonal as the edge, and the letter narrows above its foot).
std::string outer_stems(const Font& font, char ch) {
    const Glyph g = font(ch);
    const int from = (g.top() + g.bottom() + 1) / 2;
    int narrowest = kWidth, widest = 0;
    for (int r = from; r <= g.bottom(); ++r) {
        if (!g.inked(r)) return "a gap on row " + std::to_string(r);
        narrowest = std::min(narrowest, g.right(r) - g.left(r));
        widest = std::max(widest, g.right(r) - g.left(r));
        if (r == g.bottom()) break;
        if (!g.inked(r + 1)) return "a gap on row " + std::to_string(r + 1);
        if (std::abs(g.left(r + 1) - g.left(r)) > 1) return "left edge jumps on row " + std::to_string(r + 1);
        if (std::abs(g.right(r + 1) - g.right(r)) > 1) return "right edge jumps on row " + std::to_string(r + 1);
    }
    if (widest - narrowest > 2) return "narrows by " + std::to_string(widest - narrowest) + " above its foot";
    return {};
}

// E, F, L, T, I: the column carrying the upright is lit in one unbroken run; H has one on each
// side. A display's segments leave gaps where they meet; eight pixels wide, F, H and L fall apart.
std::string unbroken_upright(const Font& font, char ch) {
    const Glyph g = font(ch);
    std::vector<std::pair<int, int>> spans{{g.leftmost(), g.rightmost()}};
    if (ch == 'H') {
        const int mid = (g.leftmost() + g.rightmost() + 1) / 2;
        spans = {{g.leftmost(), mid - 1}, {mid, g.rightmost()}};
    }
    for (auto [lo, hi] : spans) {
        int best = lo;
        for (int c = lo; c <= hi; ++c)
            if (lit_in_column(g, c) > lit_in_column(g, best)) best = c;
        if (runs_down(g, best) != 1) return "the upright in column " + std::to_string(best) + " is broken";
    }
    return {};
}

// i: a dot apart from a stroke as tall as the lower case (the stunted stroke reads as a tick).
std::string dot_and_full_stroke(const Font& font, char ch) {
    const Glyph g = font(ch), n = font('n');
    if (strokes(g) < 2) return "no dot apart from its stroke";
    int rows = 0;
    for (int r = n.top(); r <= g.bottom(); ++r) rows += g.inked(r);
    if (rows >= n.bottom() - n.top()) return {};
    return "stroke of " + std::to_string(rows) + " rows beside an n of " + std::to_string(n.bottom() - n.top() + 1);
}

// =: two bars, one above the other (run together, they read as a dash or a blot).
std::string two_bars(const Font& font, char ch) {
    const Glyph g = font(ch);
    const int n = strokes(g);
    if (n != 2) return std::to_string(n) + " strokes";
    for (int r = g.top(); r <= g.bottom(); ++r)
        if (!g.inked(r)) return {};
    return "bars side by side";
}

// E: a middle arm, a run of ink from the left edge out to the middle column in the middle
// third of its rows (without it E reads as C).
std::string middle_arm(const Font& font, char ch) {
    const Glyph g = font(ch);
    const int middle = (g.leftmost() + g.rightmost() + 1) / 2;
    const int span = g.bottom() - g.top();
    for (int r = g.top() + span / 3; r <= g.top() + 2 * span / 3; ++r) {
        if (!g.inked(r)) continue;
        int c = g.left(r);
        while (g.at(r, c + 1)) ++c;
        if (c >= middle) return {};
    }
    return "no arm out to the middle";
}

// n stands on two stems and r on one, two thirds of the way down the n (an r with a second
// stem reads as n).
Check stems_below_the_arch(int wanted, bool exactly) {
    return [wanted, exactly](const Font& font, char ch) -> std::string {
        const Glyph n = font('n');
        const int r = n.top() + 2 * (n.bottom() - n.top()) / 3;
        const int got = runs_across(font(ch), r);
        if (exactly ? got == wanted : got >= wanted) return {};
        return std::to_string(got) + " stems on row " + std::to_string(r);
    };
}

// --- where the rules apply -------------------------------------------------------------------

// The fonts in the order of the video-type choices, named by their loaders.
constexpr std::array<const char*, fonts::kFontCount> kLoaders = {
    "FLOLDENG", "FLAVANTGRD", "FLBAUHAUS", "FLBODONI",   "FLBROADWAY", "FLSCRIPT1",  "FLCALLIGRA",
    "FLGARAMOND", "FLLEGEND", "FLPERCY",   "FLPARKAVE",  "FL3270",     "FLCOMPUTER", "FLCYRILLIC",
    "FLITALIC1", "FLITALIC2", "FLDIGITAL", "FLSCRIPT2",  "FLROMANY"};

struct Exemption {
    const char* loader;
    const char* reason;
};

struct Rule {
    const char* what;
    const char* chars;
    Check check;
    std::vector<Exemption> exempt;
};

const Exemption kCyrillic{"FLCYRILLIC", "its letters are Cyrillic ones on the Latin codes"};
const std::vector<Exemption> kSlanted = {
    {"FLSCRIPT1", "slanted: its uprights cross columns"}, {"FLCALLIGRA", "slanted"},
    {"FLLEGEND", "slanted"},  {"FLPERCY", "slanted"},  {"FLPARKAVE", "slanted"},
    {"FLITALIC1", "slanted"}, {"FLITALIC2", "slanted"}, {"FLSCRIPT2", "slanted"},
    kCyrillic};

const std::vector<Rule>& rules() {
    static const std::vector<Rule> all = {
        {"a counter", "abdegopqADOPQR069", has_counters(1), {kCyrillic}},
        {"two counters", "B8", has_counters(2), {kCyrillic}},
        {"one counter", "0", one_counter, {{"FLCYRILLIC", "its zero is slashed"}}},
        {"an eye, open below", "e", opens_below_its_eye, {}},
        {"more than an o", "a", differs_from_o, {}},
        {"a bar past the stem", "t", bar_past_the_stem, {}},
        {"figures above the lower case", "01", above_the_lower_case,
         {{"FLCALLIGRA", "its chancery figures stand between the lower case and the capitals"}}},
        {"both outer stems", "MN", outer_stems,
         {{"FLSCRIPT1", "connected script: its M and N end in a tail below the line"}}},
        {"unbroken uprights", "EFHILT", unbroken_upright, kSlanted},
        {"a dot and a full stroke", "i", dot_and_full_stroke, {kCyrillic}},
        {"two bars", "=", two_bars, {}},
        {"a middle arm", "E", middle_arm, {}},
        {"two stems", "n", stems_below_the_arch(2, false), {}},
        {"one stem", "r", stems_below_the_arch(1, true), {kCyrillic}},
    };
    return all;
}

const Rule& rule(const std::string& what) {
    for (const Rule& r : rules())
        if (what == r.what) return r;
    ADD_FAILURE() << "no rule " << what;
    return rules().front();
}

const char* exemption(const Rule& rule, const char* loader) {
    for (const Exemption& e : rule.exempt)
        if (std::string(e.loader) == loader) return e.reason;
    return nullptr;
}

// --- the tests -------------------------------------------------------------------------------

// Shapes that misread in the window: each rule turns away the glyph it was written for.
TEST(GlyphRules, TurnAwayShapesThatMisreadOnTheScreen) {
    struct Case {
        const char* rule;
        char ch;
        std::map<char, Glyph> font;  // the glyph, and the ones the rule compares it with
    };
    const Glyph o_heavy = drawing({"", "", "", "..###...", ".####...", "###.###.", "###.###.",
                                   "###.###.", "###.###.", "###.###.", ".####...", "..###...", "", ""});
    const Glyph n_segments = drawing({"", "", "", "", "", "..####..", ".#....#.", ".#....#.",
                                      ".#....#.", ".#....#.", "", "", "", ""});
    const Glyph o_old_style = drawing({"", "", "", "...#....", ".#####..", ".#...##.", "##...##.",
                                       "##...##.", "##...##.", "##...##.", ".#####..", "..##....", "", ""});
    const Case cases[] = {
        // A heavy M whose thin left stem fell between two pixels: it read as N.
        {"both outer stems", 'M',
         {{'M', drawing({"#.....#.", "##...##.", ".#...#..", ".##..#..", ".##.##..", ".##.##..",
                         "..#..#..", "..##.#..", "...#.#..", ".#.#.#..", "##.####.", ".#....#.", "", ""})}}},
        // A Didone M whose hairline left stem fell away above the foot serif.
        {"both outer stems", 'M',
         {{'M', drawing({"", "##...##.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "..##.#..",
                         "..##.#..", "..##.#..", ".#.#.#..", "##.####.", "", "", ""})}}},
        // Uprights three pixels wide around a one-pixel slit: a and e filled in.
        {"an eye, open below", 'e',
         {{'e', drawing({"", "", "", "..###...", ".####...", "###.###.", "###.###.", "#######.",
                         "###.###.", "###.###.", ".####...", "..###...", "", ""})}}},
        {"more than an o", 'a',
         {{'a', drawing({"", "", "", "..###...", ".######.", "###.###.", "###.###.", "###.###.",
                         "###.###.", "###.###.", ".######.", "..###...", "", ""})},
          {'o', o_heavy}}},
        // A bar only to the left of the stem: t read as l.
        {"a bar past the stem", 't',
         {{'t', drawing({"", "..###...", "..###...", "..###...", "#####...", "..###...", "..###...",
                         "..###...", "..###...", "..###...", "..###...", "", "", ""})}}},
        // Segments that stop short of each other: F fell apart, i was a tick.
        {"unbroken uprights", 'F',
         {{'F', drawing({"", "..####..", ".#......", ".#......", ".#......", "..####..", ".#......",
                         ".#......", ".#......", ".#......", "", "", "", ""})}}},
        {"a dot and a full stroke", 'i',
         {{'i', drawing({"", "", "", "", "", "", "......#.", "......#.", "......#.", "......#.", "",
                         "", "", ""})},
          {'n', n_segments}}},
        // A blackletter 8 whose upper counter shrank to a pinhole: it read as 0.
        {"two counters", '8',
         {{'8', drawing({"", ".#####..", "#######.", "###.###.", "######..", "#######.", "###.###.",
                         "###.###.", "###.###.", "#######.", ".####...", "", "", ""})}}},
        // An old-style 1, as high as the lower case: it read as x.
        {"figures above the lower case", '1',
         {{'1', drawing({"", "", "", "..#.#...", ".#####..", "..###...", "..###...", "..###...",
                         "..###...", "..###...", ".#####..", ".#...#..", "", ""})},
          {'o', o_old_style}}},
        // A script = whose bars ran together.
        {"two bars", '=',
         {{'=', drawing({"", "", "", "", "", "...##...", ".#####..", "..#####.", ".#####..", "", "",
                         "", "", ""})}}},
        // A script E that lost its middle arm: it read as C.
        {"a middle arm", 'E',
         {{'E', drawing({"", "....##.#", "...#..##", "...##...", "..##....", ".##.....", "##......",
                         "##......", "##.....#", "##....#.", "##....#.", ".##.##..", "...#....", ""})}}},
        // A script r shaped like an n.
        {"one stem", 'r',
         {{'r', drawing({"", "", "", "", "##......", "#####...", "#####...", "##.##...", "##.##.#.",
                         "##.####.", "##.###..", "", "", ""})},
          {'n', drawing({"", "", "", "", ".#.##...", "#####...", "##..#...", "##..#...", "##.##.#.",
                         "##.####.", "##..##..", "", "", ""})}}},
    };
    for (const Case& c : cases) {
        const Font font = [&c](char ch) { return c.font.at(ch); };
        EXPECT_NE(rule(c.rule).check(font, c.ch), "") << c.rule << " " << c.ch;
    }
}

// The adapter's own characters keep every rule: they are what a rule must allow.
TEST(GlyphRules, AllowTheAdaptersOwnCharacters) {
    for (int height : {14, 16}) {
        const Font font = rom_font(height);
        for (const Rule& r : rules())
            for (const char* ch = r.chars; *ch; ++ch)
                EXPECT_EQ(r.check(font, *ch), "") << r.what << " " << *ch << " at " << height << " lines";
    }
}

// Every font keeps every rule that applies to it, in both heights, and every exemption is
// still needed.
TEST(GlyphRules, HoldInEveryFontWhereTheyApply) {
    const auto& tables = fonts::all_tables();
    for (const Rule& r : rules()) {
        for (std::size_t f = 0; f < tables.size(); ++f) {
            const char* reason = exemption(r, kLoaders[f]);
            bool broken = false;
            for (int height : {14, 16}) {
                const Font font = table_font(*tables[f], height);
                for (const char* ch = r.chars; *ch; ++ch) {
                    const std::string why = r.check(font, *ch);
                    broken = broken || !why.empty();
                    if (!reason) {
                        EXPECT_EQ(why, "") << kLoaders[f] << " " << *ch << " at " << height
                                           << " lines: " << r.what;
                    }
                }
            }
            if (reason) {
                EXPECT_TRUE(broken) << kLoaders[f] << " no longer needs its exemption from "
                                    << r.what << " (" << reason << ")";
            }
        }
    }
}

}  // namespace
}  // namespace tessaro::extlib

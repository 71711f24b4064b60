// Colour strings of the run time ("w/b", "gr+/b,n/w", "6+/1,1/3,0,0,7/0"): up to five
// foreground/background pairs for the standard, enhanced, border, background and unselected
// roles, turned into attribute bytes (background high nibble with bit 7 blink, foreground low
// nibble with bit 3 intensity) and back into text for SETCOLOR().
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::platform {

enum class ColourRole : int { Standard = 0, Enhanced = 1, Border = 2, Background = 3, Unselected = 4 };
constexpr int kColourRoles = 5;

struct ColourSet {
    std::array<std::uint8_t, kColourRoles> attr{0x07, 0x70, 0x00, 0x00, 0x70};
    std::uint8_t operator[](ColourRole r) const { return attr[static_cast<int>(r)]; }
    std::uint8_t& operator[](ColourRole r) { return attr[static_cast<int>(r)]; }
    bool operator==(const ColourSet&) const = default;
};

// The colours in force before any colour string is set: "W/N,N/W,N/N,N/N,N/W".
ColourSet default_colours();

// One pair ("gr+/b", "*w/r", "6+/1", "n/w*", "w", "i", "u", "x"). "+" (intensity) and "*"
// (blink) count in either half; a missing or empty half is black (N). A pair of only blanks
// keeps `previous`; nullopt for text that is not a colour pair.
std::optional<std::uint8_t> parse_colour_pair(std::string_view pair, std::uint8_t previous);

// A whole colour string applied on top of `current`: pairs are separated by commas, an empty
// pair keeps that role's colour, pairs past the fifth are ignored. A string that is empty or
// only blanks means the default colours. A pair that cannot be read leaves its role as it was.
ColourSet apply_colour_string(std::string_view text, const ColourSet& current);

// The pair as SETCOLOR() shows it: letters, upper case, "+" for intensity, "*" for blink
// ("GR+/B", "W*/R", "N/W").
std::string colour_pair_text(std::uint8_t attr);
// All five roles as SETCOLOR() returns them ("W/N,N/W,N/N,N/N,N/W").
std::string colour_string_text(const ColourSet& colours);

}  // namespace tessaro::platform

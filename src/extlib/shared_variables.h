// The shared variables: the named variables that start-up creates and every screen reads and
// changes for the whole run, each named here once with its type and how it gets its first
// value. C++ code reaches them only through these descriptors and the store's typed get and
// set (`vars.get(shared::kScreen)`, `vars.set(shared::kReturning, true)`), so a misspelt name
// does not compile. The names are the ones memory-variable files keep on disk and procedures
// and macros use ("&screen"); they never change.
//
// The list lives with the extension library because its lowest users are there: FONT_SET
// sets VMODE, LLINE and XNUM from MX_1, and the background reads STRNG and MBGCOLOR.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/lang/value.h"
#include "platform/lang/variable_name.h"

namespace tessaro::platform {
class Variables;
}

namespace tessaro::shared {

template <class T>
using Shared = platform::Var<T>;
template <class T>
using SharedFamily = platform::VarFamily<T>;

// Colour strings.
inline constexpr Shared<std::string> kScreen{"SCREEN"};      // normal screen colours
inline constexpr Shared<std::string> kWindow{"WINDOW"};      // pop-up windows
inline constexpr Shared<std::string> kStatus{"STATUS"};      // key legend and status rows
inline constexpr Shared<std::string> kView{"VIEW"};          // file list, tree and viewer
inline constexpr Shared<std::string> kEnhanc{"ENHANC"};      // a highlighted legend item
inline constexpr Shared<std::string> kMbgcolor{"MBGCOLOR"};  // the background pattern
inline constexpr Shared<std::string> kMcalen{"MCALEN"};      // calendar and message flashes

inline constexpr Shared<std::string> kMcompany{"MCOMPANY"};  // company name, 40 characters
inline constexpr Shared<double> kVmode{"VMODE"};    // 1 = 25 rows, 2 = 43, 3 = 50
inline constexpr Shared<double> kStrng{"STRNG"};    // character code of the background pattern
inline constexpr Shared<double> kMsaver{"MSAVER"};  // screen-saver delay in minutes
inline constexpr Shared<double> kLline{"LLINE"};    // last screen row: 24, 42 or 49
inline constexpr Shared<double> kXnum{"XNUM"};      // 19, 38 or 45 with LLINE

// Flags and modes.
inline constexpr Shared<bool> kReturning{"RETURNING"};  // a screen asked the menu to rebuild
inline constexpr Shared<bool> kInhelp{"INHELP"};        // the help screen runs
inline constexpr Shared<double> kHelpst{"HELPST"};      // the help context
inline constexpr Shared<double> kMouLoop{"MOU_LOOP"};   // which key legend is on row 0
inline constexpr Shared<bool> kTree{"TREE"};            // the directory tree runs
inline constexpr Shared<bool> kEdit{"EDIT"};            // word processor (else notepad)
inline constexpr Shared<double> kResult{"RESULT"};      // the calculator's running result
inline constexpr Shared<bool> kOExt{"O_EXT"};           // the swap kit may use extended memory
inline constexpr Shared<std::string> kMask{"MASK"};     // the directory browser's file mask
inline constexpr Shared<std::string> kBackScrn{"BACK_SCRN"};  // the menu screen without its list

// Settings-file variables: the geometry slots of the seven list windows (top row, left column,
// bottom row, right column), the video mode or font choice, the palette registers.
inline constexpr SharedFamily<double> kMxTr{"MX_TR", 1, 7};
inline constexpr SharedFamily<double> kMxTc{"MX_TC", 1, 7};
inline constexpr SharedFamily<double> kMxBr{"MX_BR", 1, 7};
inline constexpr SharedFamily<double> kMxBc{"MX_BC", 1, 7};
inline constexpr Shared<double> kMx1{"MX_1"};
inline constexpr SharedFamily<double> kMxPal{"MX_PAL", 0, 7};
// What LOCATION.MEM keeps: every variable whose name begins with MX_ when it is saved.
inline constexpr std::string_view kLocationPattern = "MX_*";

// How a shared variable gets its first value.
enum class Start {
    kProvisional,    // the value listed (a colour display's, a monochrome one's) until the
                     // settings record is read, then the record's
    kSettings,       // the settings record
    kFixed,          // the value listed, given by MENU's prologue
    kDeclared,       // declared public by MENU's prologue (.F.); the first menu pass sets it
    kFileOrDefault,  // the settings file of an earlier run, else the default
    kFile,           // its settings file when there is one; without it none is made
    kMenuPass,       // every pass of the main menu
    kOnUse,          // the screen that uses it
};

// A value the list gives, in a form the list can hold as a constant.
struct StartValue {
    platform::Type type = platform::Type::Undefined;
    double number = 0;
    bool logical = false;
    std::string_view text;

    platform::Value value() const;
};

// One line of the list: a variable, or a numbered family of them (name is then the prefix).
struct Entry {
    std::string_view name;
    platform::Type type;
    Start start;
    StartValue colour, mono;  // kProvisional and kFixed: the value on either display
    bool family = false;
    int first = 0, last = 0;
};

namespace detail {

template <platform::VariableType T, class U>
    requires platform::StorableAs<T, U>
consteval StartValue start_value(U v) {
    StartValue s;
    s.type = platform::value_type_of<T>();
    if constexpr (std::is_same_v<T, double>) s.number = static_cast<double>(v);
    else if constexpr (std::is_same_v<T, bool>) s.logical = v;
    else s.text = std::string_view(v);
    return s;
}

template <platform::VariableType T>
consteval Entry of(const Shared<T>& v, Start start) {
    return Entry{v.name(), platform::value_type_of<T>(), start, {}, {}};
}
template <platform::VariableType T, class U>
consteval Entry of(const Shared<T>& v, Start start, U colour, U mono) {
    return Entry{v.name(), platform::value_type_of<T>(), start, start_value<T>(colour),
                 start_value<T>(mono)};
}
template <platform::VariableType T, class U>
consteval Entry of(const Shared<T>& v, Start start, U value) {
    return of(v, start, value, value);
}
template <platform::VariableType T>
consteval Entry of(const SharedFamily<T>& f, Start start) {
    return Entry{f.prefix(), platform::value_type_of<T>(), start, {}, {}, true, f.first(),
                 f.last()};
}

}  // namespace detail

// Every shared variable, in the order of the start-up table.
inline constexpr std::array kVariables{
    detail::of(kScreen, Start::kProvisional, "w/b", "w/n"),
    detail::of(kWindow, Start::kProvisional, "w/r", "w/n"),
    detail::of(kStatus, Start::kProvisional, "bg/r", "w/n"),
    detail::of(kView, Start::kProvisional, "b/w"),
    detail::of(kEnhanc, Start::kSettings),
    detail::of(kMbgcolor, Start::kProvisional, "w/b", "w/n"),
    detail::of(kMcalen, Start::kSettings),
    detail::of(kMcompany, Start::kSettings),
    detail::of(kVmode, Start::kProvisional, 1),
    detail::of(kStrng, Start::kProvisional, 176),
    detail::of(kMsaver, Start::kSettings),
    detail::of(kLline, Start::kDeclared),
    detail::of(kReturning, Start::kFixed, false),
    detail::of(kInhelp, Start::kFixed, false),
    detail::of(kHelpst, Start::kMenuPass),
    detail::of(kMouLoop, Start::kMenuPass),
    detail::of(kTree, Start::kFixed, false),
    detail::of(kEdit, Start::kFixed, false),
    detail::of(kResult, Start::kFixed, 0),
    detail::of(kOExt, Start::kFile),
    detail::of(kMxTr, Start::kFileOrDefault),
    detail::of(kMxTc, Start::kFileOrDefault),
    detail::of(kMxBr, Start::kFileOrDefault),
    detail::of(kMxBc, Start::kFileOrDefault),
    detail::of(kMx1, Start::kMenuPass),
    detail::of(kMxPal, Start::kFile),
    detail::of(kXnum, Start::kMenuPass),
    detail::of(kBackScrn, Start::kMenuPass),
    detail::of(kMask, Start::kOnUse),
};

// The entry procedure's values before the settings record is read (the kProvisional lines).
void set_provisional_values(platform::Variables& vars, bool colour_display);
// MENU's prologue: the kFixed lines get their value, the kDeclared ones are made (.F.) where
// they do not exist yet.
void create_prologue_variables(platform::Variables& vars);

}  // namespace tessaro::shared

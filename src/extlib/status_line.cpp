#include "extlib/status_line.h"

#include <algorithm>

#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/variables.h"

namespace tessaro::extlib {

namespace {

struct IndicatorHandler {
    Library* lib;
    void operator()() const {
        IndicatorState& st = lib->indicators;
        std::uint8_t flags = lib->machine().keyboard.shift_state();
        lib->keyboard().set_insert_mode((flags & 0x80) != 0);
        if (lib->whole_display > 0) {
            if (st.previous) st.previous();
            return;
        }
        static constexpr std::uint8_t kBits[4] = {0x80, 0x40, 0x20, 0x10};
        pc::VideoAdapter& video = lib->machine().video;
        const std::size_t bytes_per_row = static_cast<std::size_t>(lib->video.bytes_per_row);
        for (int i = 0; i < 4; ++i) {
            const Indicator& ind = st.records[i];
            if (ind.length <= 0) continue;
            const bool on = (flags & kBits[i]) != 0;
            const std::uint8_t attr = (ind.attribute & 0x80) ? 0x17 : ind.attribute;
            std::size_t base = st.page_offset + static_cast<std::size_t>(static_cast<std::uint16_t>(ind.row)) * bytes_per_row +
                               static_cast<std::size_t>(static_cast<std::uint16_t>(ind.col)) * 2;
            for (int k = 0; k < ind.length; ++k) {
                std::uint8_t ch = on && k < static_cast<int>(ind.text.size())
                                      ? static_cast<std::uint8_t>(ind.text[k]) : ' ';
                video.write_cell(base + static_cast<std::size_t>(k) * 2, ch, attr);
            }
        }
        if (st.previous) st.previous();
    }
};

struct ClockHandler {
    Library* lib;
    void operator()() const {
        ClockState& c = lib->clock;
        if (--c.countdown <= 0) {
            c.countdown = 18;
            std::swap(c.separators[0], c.separators[1]);
            c.text = clock_text(lib->machine().timer.ticks(), c.separators[0]);
        }
        pc::VideoAdapter& video = lib->machine().video;
        if (lib->whole_display == 0 && c.row == clock_status_row(*lib)) {
            for (std::size_t k = 0; k < 8; ++k)
                video.write_cell(c.offset + k * 2, c.text[k], c.attribute);
        }
        // the text changes next when the separator turns
        lib->machine().timer.run_again_within(c.countdown);
        if (c.previous) c.previous();
    }
};

bool is_indicator_handler(const pc::TickHandler& h) { return h.target<IndicatorHandler>() != nullptr; }
bool is_clock_handler(const pc::TickHandler& h) { return h.target<ClockHandler>() != nullptr; }

void set_indicator(Library& lib, int which, NumArg row, NumArg col, std::string_view text,
                   std::optional<NumArg> attribute) {
    Indicator& ind = lib.indicators.records[which];
    ind.row = row.integer();
    ind.col = col.integer();
    ind.attribute = attribute ? static_cast<std::uint8_t>(attribute->integer() & 0xFF)
                              : lib.screen().current();
    ind.text = std::string(text.substr(0, 70));
    ind.length = static_cast<std::int16_t>(ind.text.size());
}

}  // namespace

int clock_status_row(Library& lib) {
    return static_cast<int>(lib.variables().get(shared::kLline)) - 1;
}

std::array<std::uint8_t, 8> clock_text(std::uint32_t ticks, char separator) {
    std::uint32_t half = ticks / 2;
    int h = static_cast<int>(half / 32772);
    std::uint32_t r = half % 32772;
    char marker = 'a';
    if (h == 0) {
        h = 12;
    } else if (h >= 12) {
        marker = 'p';
        h -= 12;
        if (h == 0) h = 12;
    }
    int m = static_cast<int>((2 * r) / 1092);
    if (m >= 60) {  // the last ticks of an hour: the next hour, marker kept
        m = 0;
        h = h % 12 + 1;
    }
    std::array<std::uint8_t, 8> t{};
    t[0] = h >= 10 ? static_cast<std::uint8_t>('0' + h / 10) : ' ';
    t[1] = static_cast<std::uint8_t>('0' + h % 10);
    t[2] = static_cast<std::uint8_t>(separator);
    t[3] = static_cast<std::uint8_t>('0' + m / 10);
    t[4] = static_cast<std::uint8_t>('0' + m % 10);
    t[5] = ' ';
    t[6] = static_cast<std::uint8_t>(marker);
    t[7] = 'm';
    return t;
}

bool KEYSTAT(Library& lib, std::optional<bool> armed) {
    IndicatorState& st = lib.indicators;
    pc::Timer& timer = lib.machine().timer;
    if (!armed) return st.armed;
    if (!*armed) {
        if (st.armed) {
            timer.set_vector(st.previous);
            st.armed = false;
        }
        return st.armed;
    }
    if (!st.armed && !is_indicator_handler(timer.vector())) st.previous = timer.vector();
    st.segment = lib.video.segment;
    st.page_offset = lib.video.page_offset;
    st.snow = lib.snow_avoidance;
    if (!st.armed) {
        timer.set_vector(IndicatorHandler{&lib});
        st.armed = true;
    }
    return st.armed;
}

void INSTEXT(Library& lib, NumArg row, NumArg col, std::string_view text, std::optional<NumArg> attribute) {
    set_indicator(lib, 0, row, col, text, attribute);
}
void CAPSTEXT(Library& lib, NumArg row, NumArg col, std::string_view text, std::optional<NumArg> attribute) {
    set_indicator(lib, 1, row, col, text, attribute);
}
void NUMTEXT(Library& lib, NumArg row, NumArg col, std::string_view text, std::optional<NumArg> attribute) {
    set_indicator(lib, 2, row, col, text, attribute);
}
void SCRLTEXT(Library& lib, NumArg row, NumArg col, std::string_view text, std::optional<NumArg> attribute) {
    set_indicator(lib, 3, row, col, text, attribute);
}

bool CLOCK12(Library& lib) { return lib.clock.armed; }

bool CLOCK12(Library& lib, NumArg row, std::optional<NumArg> col, std::optional<NumArg> attribute) {
    ClockState& c = lib.clock;
    pc::Timer& timer = lib.machine().timer;
    if (!c.armed && !is_clock_handler(timer.vector())) c.previous = timer.vector();
    c.adapter = lib.video.adapter;
    c.countdown = 1;
    c.separators = {':', ' '};
    c.text[2] = ':';
    c.row = row.integer();
    c.offset = static_cast<std::uint32_t>(static_cast<std::uint16_t>(row.integer())) * lib.video.bytes_per_row +
               static_cast<std::uint32_t>(static_cast<std::uint16_t>(integer_of(col))) * 2 +
               lib.video.page_offset;
    c.segment = lib.video.segment;
    c.attribute = (col && attribute) ? static_cast<std::uint8_t>(attribute->integer() & 0xFF)
                                     : lib.screen().current();
    if (!c.armed) {
        timer.set_vector(ClockHandler{&lib});
        c.armed = true;
    }
    return c.armed;
}

void UNCLOCK12(Library& lib) {
    ClockState& c = lib.clock;
    pc::Timer& timer = lib.machine().timer;
    if (c.armed && is_clock_handler(timer.vector())) {
        timer.set_vector(c.previous);
        c.armed = false;
    }
}

}  // namespace tessaro::extlib

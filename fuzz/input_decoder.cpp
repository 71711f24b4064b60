// Feeds arbitrary bytes to the terminal input decoder, in pieces and with quiet periods
// between them, the way a terminal (or line noise) might send them. The decoder must never
// crash, never loop and never hold on to an unbounded amount of input.
#include "console/terminal/input_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessaro::console::terminal::InputDecoder;
    using tessaro::console::terminal::InputEvent;
    if (size == 0) return 0;
    // the first byte picks the decoder's mode and how the rest is cut up
    std::uint8_t mode = data[0];
    InputDecoder d;
    d.set_expect_replies(mode & 1);
    d.set_kitty(mode & 2);
    std::size_t chunk = 1 + (mode >> 4);
    bool pauses = mode & 4;
    std::vector<InputEvent> out;
    const char* p = reinterpret_cast<const char*>(data + 1);
    std::size_t n = size - 1;
    for (std::size_t i = 0; i < n; i += chunk) {
        std::size_t len = i + chunk <= n ? chunk : n - i;
        d.feed(std::string_view(p + i, len), out);
        if (pauses) d.timeout(out);
        if (out.size() > 4096) out.clear();
        if (d.buffered() > 8192) std::abort();
    }
    d.timeout(out);
    return 0;
}

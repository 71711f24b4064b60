// Writes Tessaro's icon (console/icon.h) as the desktop's PNG files, at build time:
// OUTDIR/hicolor/NxN/apps/tessaro.png for every size the desktop asks for. The PNGs hold the
// sixteen colours as a palette, in stored (uncompressed) deflate blocks, so that nothing
// beyond the standard library is needed.
//
//   tessaro_icon OUTDIR
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "console/icon.h"
#include "platform/tables/dbf_io.h"

namespace {

// Appends the highest byte first, the order PNG uses for its numbers and zlib for its checksum: 13
// becomes 0, 0, 0, 13.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Appends one PNG chunk. The length counts the data alone, while the checksum covers type and
// data, which is why the two are joined in body first. Exactly four characters of type are read.
// Empty data is valid and gives length 0, as for IEND.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, tessaro::platform::crc32(body.data(), body.size()));
}

std::vector<std::uint8_t> png(const tessaro::console::IconPicture& p) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < p.size; ++y) {
        raw.push_back(0);  // no filter
        const auto row = p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.size;
        // One byte a pixel, its index in the palette. With the filter byte, a row takes size + 1
        // bytes.
        raw.insert(raw.end(), row, row + p.size);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t at = 0;
    // A stored block holds at most 65535 bytes because its length has 16 bits. A 256-pixel picture
    // has 256 * 257 = 65792 bytes, so it needs blocks of 65535 and 257. The first byte is 1 on the
    // last block only; the length and its complement follow, low byte first.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32, which ends a zlib stream, is taken over the uncompressed bytes. Reducing at each
    // step keeps both sums below 65521, so each fits its 16-bit half.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(p.size));
    put32(header, static_cast<std::uint32_t>(p.size));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette colours
    chunk(file, "IHDR", header);
    std::vector<std::uint8_t> palette;
    for (const auto& c : p.palette) palette.insert(palette.end(), {c.r, c.g, c.b});
    chunk(file, "PLTE", palette);
    // The palette has to come before the image data in a palette PNG.
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tessaro_icon OUTDIR\n";
        return 2;
    }
    for (int size : tessaro::console::kIconSizes) {
        const auto picture = tessaro::console::draw_icon(size);
        const std::string n = std::to_string(size);
        const std::filesystem::path dir =
            std::filesystem::path(argv[1]) / "hicolor" / (n + "x" + n) / "apps";
        std::error_code ec;
        // The error code keeps a failure from throwing. If the directory is not there, the stream
        // cannot open and the check after the write reports it.
        std::filesystem::create_directories(dir, ec);
        const std::vector<std::uint8_t> bytes = png(picture);
        std::ofstream out(dir / "tessaro.png", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "tessaro_icon: cannot write " << (dir / "tessaro.png").string() << "\n";
            return 1;
        }
    }
    return 0;
}

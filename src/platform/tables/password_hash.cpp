/*
 * Implements SHA-256, HMAC and one PBKDF2 block, and on top of them the text stored for a password
 * and the check of a typed one. Storing draws a random salt and passes it with the password to
 * hashed_form. Checking recovers the salt from the stored text, runs the same hashed_form on the
 * typed password and compares the two texts. Blank and unmarked entries are dealt with before any
 * hashing. No state is kept between calls.
 */
#include "platform/tables/password_hash.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace tessaro::platform {

namespace {

// SHA-256's state before the first block.
constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                                        0xa54ff53a, 0x510e527f, 0x9b05688c,
                                                        0x1f83d9ab, 0x5be0cd19};

// One constant for each of the 64 rounds in compress. They are fixed by the SHA-256 standard; with
// other values the stored hashes would no longer match.
constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31, because a shift by 32 is undefined; the callers here use 2 to 25.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds exactly 64 bytes into h in place, so a longer message is hashed by calling this block
// after block with the same state.
void compress(std::array<std::uint32_t, 8>& h, const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // Words are read most significant byte first whatever the host's order: bytes 61 62 63 80
        // become 0x61626380.
        w[i] = std::uint32_t(block[i * 4]) << 24 | std::uint32_t(block[i * 4 + 1]) << 16 |
               std::uint32_t(block[i * 4 + 2]) << 8 | std::uint32_t(block[i * 4 + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        std::uint32_t ch = (e & f) ^ (~e & g);
        std::uint32_t t1 = k + s1 + ch + kRound[i] + w[i];
        std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t t2 = s0 + maj;
        // The shift runs from the last variable to the first so that each takes its neighbour's
        // old value; t1 and t2 were computed before any of them changed.
        k = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    // The state from before the block is added back, which keeps the step from simply being run
    // backwards.
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
}

// The view points into the array, so it must not outlive it. A temporary digest lasts until the
// end of the full expression, which is enough for the uses below.
std::string_view bytes(const std::array<std::uint8_t, 32>& a) {
    return {reinterpret_cast<const char*>(a.data()), a.size()};
}

// Trailing blanks are padding of the field, never part of a password.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// 64 printable characters, none of them a blank or a lower-case letter, so a stored hash
// survives padding, trimming and upper-casing of the field.
char encode6(unsigned v) { return static_cast<char>(0x21 + (v & 63)); }
// Accepts 0x21 to 0x60 as 0 to 63, so 'A' gives 32; a blank or a lower-case letter gives -1.
int decode6(char c) {
    int v = static_cast<unsigned char>(c) - 0x21;
    return v >= 0 && v < 64 ? v : -1;
}

// Reads the data as a bit string and takes six bits at a time from the top. Bytes 00 10 83 split
// into 0, 1, 2, 3 and come out as !"#$. The caller must supply enough bytes: 4 characters use 3,
// and 10 characters use 8, leaving the last 4 bits unused.
std::string encode_bits(const std::uint8_t* data, std::size_t chars) {
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    std::size_t i = 0;
    while (out.size() < chars) {
        if (bits < 6) {
            acc = (acc << 8) | data[i++];
            bits += 8;
        }
        bits -= 6;
        out += encode6(acc >> bits);
        acc &= (1u << bits) - 1;
    }
    return out;
}

std::string hashed_form(std::string_view typed, const std::array<std::uint8_t, 3>& salt) {
    std::string salt_text = encode_bits(salt.data(), 4);
    // The salt enters as its four characters, not as the three raw bytes. The round count is not
    // stored in the field, so changing kPasswordRounds would make existing hashed entries stop
    // matching.
    auto digest = pbkdf2_sha256(trim_right(typed), salt_text, kPasswordRounds);
    std::string out(1, kPasswordHashMark);
    out += salt_text;
    out += encode_bits(digest.data(), 10);
    return out;
}

// The state as the digest's bytes, most significant first.
std::array<std::uint8_t, 32> state_bytes(const std::array<std::uint32_t, 8>& h) {
    std::array<std::uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i) {
        out[i * 4] = static_cast<std::uint8_t>(h[i] >> 24);
        out[i * 4 + 1] = static_cast<std::uint8_t>(h[i] >> 16);
        out[i * 4 + 2] = static_cast<std::uint8_t>(h[i] >> 8);
        out[i * 4 + 3] = static_cast<std::uint8_t>(h[i]);
    }
    return out;
}

// An HMAC key as one 64-byte block: hashed first when longer, zero-padded.
std::string hmac_key_block(std::string_view key) {
    std::string k(key);
    // A key of exactly 64 bytes is used as it is; a longer one shrinks to its 32-byte digest
    // before the padding.
    if (k.size() > 64) k = std::string(bytes(sha256(k)));
    k.resize(64, '\0');
    return k;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view data) {
    std::array<std::uint32_t, 8> h = kInitialState;
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t n = data.size();
    std::size_t full = n / 64;
    for (std::size_t i = 0; i < full; ++i) compress(h, p + i * 64);
    std::uint8_t tail[128] = {};
    std::size_t rest = n - full * 64;
    std::memcpy(tail, p + full * 64, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte length must fit after the remaining bytes. With 55 left, 55 + 9
    // = 64 fits one block; with 56 it takes 65, so a second block is needed.
    std::size_t tail_len = rest + 1 + 8 <= 64 ? 64 : 128;
    std::uint64_t bit_len = static_cast<std::uint64_t>(n) * 8;
    // The message length in bits goes into the last eight bytes, most significant first.
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bit_len >> (8 * i));
    compress(h, tail);
    if (tail_len == 128) compress(h, tail + 64);
    return state_bytes(h);
}

std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view data) {
    const std::string k = hmac_key_block(key);
    std::string inner(64, '\0'), outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    inner += data;
    // The inner digest is appended to the outer pad and hashed again; the two different pads keep
    // the two passes distinct.
    outer += bytes(sha256(inner));
    return sha256(outer);
}

std::array<std::uint8_t, 32> pbkdf2_sha256(std::string_view password, std::string_view salt,
                                           int rounds) {
    // The key's inner and outer pad blocks are compressed once; every round then costs two
    // compressions of one 32-byte message each.
    const std::string k = hmac_key_block(password);
    std::uint8_t pad[64];
    auto inner = kInitialState, outer = kInitialState;
    for (int i = 0; i < 64; ++i) pad[i] = static_cast<std::uint8_t>(k[i] ^ 0x36);
    compress(inner, pad);
    for (int i = 0; i < 64; ++i) pad[i] = static_cast<std::uint8_t>(k[i] ^ 0x5c);
    compress(outer, pad);

    // A 32-byte message after one 64-byte block: one padded block, total length 96 bytes.
    auto finish = [](std::array<std::uint32_t, 8> h, const std::array<std::uint8_t, 32>& msg) {
        std::uint8_t block[64] = {};
        // The state was taken by value, so the prepared inner and outer states stay intact for the
        // next round.
        std::memcpy(block, msg.data(), 32);
        block[32] = 0x80;
        // 96 bytes are 768 bits, or 0x0300: byte 62 holds the 3 and byte 63 stays zero.
        block[62] = 0x03;  // 768 bits
        compress(h, block);
        return state_bytes(h);
    };

    std::string first(salt);
    // Block number 1 as four bytes, high byte first. The explicit length is needed because the
    // literal begins with NULs, where a plain conversion would stop.
    first += std::string("\0\0\0\1", 4);
    auto u = hmac_sha256(password, first);
    auto t = u;
    // The HMAC above was the first round, so the loop adds rounds - 1 more, each fed by the one
    // before and XORed into the result.
    for (int r = 1; r < rounds; ++r) {
        u = finish(outer, finish(inner, u));
        for (std::size_t i = 0; i < t.size(); ++i) t[i] ^= u[i];
    }
    return t;
}

std::string password_field_value(std::string_view typed,
                                 std::array<std::uint8_t, 3> salt) {
    if (password_is_blank(typed)) return std::string(kPasswordFieldWidth, ' ');
    return hashed_form(typed, salt);
}

std::string password_field_value(std::string_view typed) {
    std::random_device device;
    std::array<std::uint8_t, 3> salt{};
    for (auto& b : salt) b = static_cast<std::uint8_t>(device());
    return password_field_value(typed, salt);
}

bool password_is_blank(std::string_view stored) {
    // Trimming drops trailing NULs as well as blanks, so a field filled with NULs also counts as
    // blank.
    return trim_right(stored).find_first_not_of(' ') == std::string_view::npos;
}

bool password_is_hashed(std::string_view stored) {
    // The length test comes first because the checks after it index up to the field width. Bytes
    // beyond that width are not looked at.
    if (stored.size() < kPasswordFieldWidth || stored[0] != kPasswordHashMark) return false;
    return std::all_of(stored.begin() + 1, stored.begin() + kPasswordFieldWidth,
                       [](char c) { return decode6(c) >= 0; });
}

bool password_matches(std::string_view stored, std::string_view typed) {
    if (password_is_blank(stored)) return password_is_blank(typed);
    if (!password_is_hashed(stored)) return trim_right(stored) == trim_right(typed);
    // A blank input never opens a hashed entry, and is turned away before the costly hashing.
    if (password_is_blank(typed)) return false;
    std::array<std::uint8_t, 3> salt{};
    unsigned acc = 0;
    // Undoes encode_bits: !"#$ gives 0, 1, 2, 3, which pack into 0x001083 and so into salt bytes
    // 00 10 83. password_is_hashed has already ruled out a -1 from decode6.
    for (int i = 0; i < 4; ++i) acc = (acc << 6) | static_cast<unsigned>(decode6(stored[1 + i]));
    salt[0] = static_cast<std::uint8_t>(acc >> 16);
    salt[1] = static_cast<std::uint8_t>(acc >> 8);
    salt[2] = static_cast<std::uint8_t>(acc);
    std::string expected = hashed_form(typed, salt);
    // Constant-time comparison: how far a guess matched must not show in the time taken.
    unsigned diff = 0;
    for (std::size_t i = 0; i < kPasswordFieldWidth; ++i) {
        diff |= static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(stored[i]);
    }
    return diff == 0;
}

}  // namespace tessaro::platform

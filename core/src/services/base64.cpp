/*
 * Converts between bytes and standard base64 text. encode turns each 3 bytes into 4 symbols and
 * pads a short tail with "=". decode_strict first checks the symbols, the length and the padding
 * against what encode would write, then rebuilds the bytes six bits at a time through the reverse
 * table kTable.
 */
#include "services/base64.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace quillory_lib::services::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse table: each alphabet byte maps to its symbol's value 0..63, and every other byte maps to
// -1.
constexpr std::array<int8_t, 256> make_table() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto kTable = make_table();

}  // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    // Four symbols per started group of three bytes: 5 bytes reserve (5+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The bytes are read through an unsigned pointer, so the shifts never carry a sign.
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One leftover byte gives two symbols and two "="; two leftover bytes give three symbols and
    // one "=".
    if (rest == 1) {
        const uint32_t v = p[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::expected<std::string, std::string> decode_strict(std::string_view text) {
    // Padding is the run of "=" at the very end; any other "=" is a stray symbol.
    size_t data_len = text.size();
    while (data_len > 0 && text[data_len - 1] == '=') --data_len;
    for (size_t i = 0; i < data_len; ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (kTable[b] < 0) return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", b, i));
    }
    const size_t pad = text.size() - data_len;
    // A lone symbol carries only 6 bits, too few for a byte, so data lengths that leave one symbol
    // over are refused.
    if (data_len % 4 == 1) return std::unexpected(fmt::format("Invalid input length: {}", text.size()));
    // Only the padding an encoder writes: none after a whole group, else up to the group's end.
    const size_t wanted_pad = data_len % 4 == 0 ? 0 : 4 - data_len % 4;
    // Example: 6 data symbols leave a group of 2, which needs 2 "=", so "xxxxxx=" fails.
    if (pad != wanted_pad) return std::unexpected(std::string("Invalid padding"));

    std::string out;
    out.reserve(data_len / 4 * 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < data_len; ++i) {
        // acc keeps only its low 32 bits, but a byte is read just above the 0..7 spare bits, so
        // the lost high bits never matter.
        acc = (acc << 6) | static_cast<uint32_t>(kTable[static_cast<uint8_t>(text[i])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // The bits of the last symbol that carry no byte must be zero.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        // Example: 2 trailing symbols give 12 bits, which is one byte plus 4 spare bits, and those
        // 4 must be zero.
        const size_t last = data_len - 1;
        return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.", static_cast<uint8_t>(text[last]), last));
    }
    return out;
}

}  // namespace quillory_lib::services::base64

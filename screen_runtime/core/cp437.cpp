// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/cp437.hpp"

#include <array>

#include "screen_runtime/core/text_page.hpp"

namespace screen_runtime {
namespace {

constexpr std::array<char32_t, 256> cp437_table = {
    // 0x00: 0 displays as a space; 1-31 are the graphic symbols.
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E: ASCII, filled in below; 0x7F is the house.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80: accented letters and currency.
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shades and box drawing.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek and mathematics; 0xFF is the no-break space.
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters people type for a symbol whose table entry is a near twin.
struct alias_entry {
    char32_t c;
    std::uint8_t code;
};

constexpr std::array<alias_entry, 6> aliases = {{
    {0x25B6, 0x10},  // black right-pointing triangle
    {0x25C0, 0x11},  // black left-pointing triangle
    {0x03B2, 0xE1},  // Greek beta, drawn by the sharp s glyph
    {0x03BC, 0xE6},  // Greek mu, beside the micro sign
    {0x2126, 0xEA},  // ohm sign, beside Greek omega
    {0x2208, 0xEE},  // element of, beside Greek epsilon
}};

// Bytes needed for `c` in UTF-8, counting the replacement for invalid values.
constexpr std::size_t utf8_length(char32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    if (c <= 0x10FFFF) return 4;
    return 3;
}

constexpr bool is_encodable(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Encodes `c` into `out`, which has room for utf8_length(c) bytes.
std::size_t encode_utf8(char32_t c, char* out) {
    if (!is_encodable(c)) {
        c = 0xFFFD;
    }
    const auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (c < 0x80) {
        out[0] = byte(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = byte(0xC0 | (c >> 6));
        out[1] = byte(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = byte(0xE0 | (c >> 12));
        out[1] = byte(0x80 | ((c >> 6) & 0x3F));
        out[2] = byte(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (c >> 18));
    out[1] = byte(0x80 | ((c >> 12) & 0x3F));
    out[2] = byte(0x80 | ((c >> 6) & 0x3F));
    out[3] = byte(0x80 | (c & 0x3F));
    return 4;
}

constexpr bool is_trailing_blank(std::uint8_t code) { return code == 0 || code == 0x20; }

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) { return cp437_table[code]; }

std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) {
        return static_cast<std::uint8_t>(c);
    }
    // Code 0 never answers: it shares U+0020 with the space.
    for (int code = 1; code < 256; ++code) {
        if (cp437_table[code] == c) {
            return static_cast<std::uint8_t>(code);
        }
    }
    for (const alias_entry& alias : aliases) {
        if (alias.c == c) {
            return alias.code;
        }
    }
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t c) {
    char buffer[4];
    out.append(buffer, encode_utf8(c, buffer));
}

char32_t next_utf8(const char*& p, const char* end) {
    constexpr char32_t replacement = 0xFFFD;
    const auto lead = static_cast<unsigned char>(*p++);
    if (lead < 0x80)
        return lead;
    // The length a lead byte announces, and the least value of that length
    // (anything smaller is an overlong form).
    const int more = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
    if (more < 0)
        return replacement;
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    char32_t c = lead & (0x3F >> more);
    const char* q = p;
    for (int i = 0; i < more; ++i, ++q) {
        if (q == end || (static_cast<unsigned char>(*q) & 0xC0) != 0x80)
            return replacement;
        c = c << 6 | (static_cast<unsigned char>(*q) & 0x3F);
    }
    if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return replacement;
    p = q;
    return c;
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        append_utf8(out, cp437_table[static_cast<unsigned char>(b)]);
    }
    return out;
}

std::size_t page_row_to_utf8(const std::uint8_t* row_cells, char* out, std::size_t out_size) {
    int end = text_columns;
    while (end > 0 && is_trailing_blank(row_cells[2 * (end - 1)])) {
        --end;
    }
    std::size_t written = 0;
    for (int col = 0; col < end; ++col) {
        const char32_t c = cp437_table[row_cells[2 * col]];
        if (utf8_length(c) > out_size - written) {
            break;
        }
        written += encode_utf8(c, out + written);
    }
    return written;
}

}  // namespace screen_runtime

/*
 * Converts text between two single-byte code pages (Mazovia and Windows-1250), Unicode code points
 * and UTF-8, and makes quoted, escaped renderings for display. Mazovia decoding checks the Polish
 * letter table first and falls back to the code page 437 upper half. Encoding back tries every
 * upper byte through that decoding, so it inverts exactly what decoding gives. Windows-1250 uses
 * one table in which 0 marks bytes with no character. UTF-8 input is read sequence by sequence,
 * and the first bad one stops the whole conversion.
 */
#include "sim/core/codepage.h"

#include <array>
#include <cstdio>

namespace sim {
namespace {

// Code page 437, upper half.
constexpr std::array<char16_t, 128> cp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// One letter's byte in Mazovia, its byte in Windows-1250 and its code point.
struct Letter {
    unsigned char mazovia;
    unsigned char windows1250;
    char16_t unicode;
};
// A byte listed here decodes to its letter instead of the code page 437 entry at the same byte.
constexpr Letter polishLetters[] = {
    {0x8F, 0xA5, 0x0104}, {0x95, 0xC6, 0x0106}, {0x90, 0xCA, 0x0118}, {0x9C, 0xA3, 0x0141},
    {0xA5, 0xD1, 0x0143}, {0xA3, 0xD3, 0x00D3}, {0x98, 0x8C, 0x015A}, {0xA0, 0x8F, 0x0179},
    {0xA1, 0xAF, 0x017B}, {0x86, 0xB9, 0x0105}, {0x8D, 0xE6, 0x0107}, {0x91, 0xEA, 0x0119},
    {0x92, 0xB3, 0x0142}, {0xA4, 0xF1, 0x0144}, {0xA2, 0xF3, 0x00F3}, {0x9E, 0x9C, 0x015B},
    {0xA6, 0x9F, 0x017A}, {0xA7, 0xBF, 0x017C},
};

// Windows-1250, upper half (0 where the code page has no character).
constexpr std::array<char16_t, 128> cp1250High = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160,
    0x2039, 0x015A, 0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0,
    0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6,
    0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1,
    0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A,
    0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2,
    0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED,
    0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159,
    0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

}  // namespace

// Bytes below 0x80 pass through unchanged, and every upper byte is covered by one of the two
// tables, so decoding never fails.
char32_t mazoviaToUnicode(unsigned char byte) {
    if (byte < 0x80) return byte;
    for (const auto& l : polishLetters)
        if (l.mazovia == byte) return l.unicode;
    return cp437High[byte - 0x80];
}

// Tries the upper bytes in ascending order, so the lowest byte that decodes to the code point
// wins. Each call costs up to 128 decodes, each scanning the 18 letters.
std::optional<unsigned char> unicodeToMazovia(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
    for (unsigned b = 0x80; b <= 0xFF; ++b)
        if (mazoviaToUnicode(static_cast<unsigned char>(b)) == codePoint)
            return static_cast<unsigned char>(b);
    return std::nullopt;
}

// The code point's range picks 1 to 4 bytes. For example, U+0105 is below 0x800, so it becomes
// 0xC0|(0x105>>6) = 0xC4 and then 0x80|0x05 = 0x85.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string mazoviaToUtf8(std::string_view mazovia) {
    std::string out;
    for (unsigned char b : mazovia) appendUtf8(out, mazoviaToUnicode(b));
    return out;
}

// Returns nothing at the first byte that cannot lead a sequence, at a missing or malformed
// continuation, or at a code point with no Mazovia byte. When badOffset is given, it receives that
// sequence's first byte. Empty input gives an empty string.
std::optional<std::string> utf8ToMazovia(std::string_view utf8, std::size_t* badOffset) {
    std::string out;
    std::size_t i = 0;
    auto fail = [&](std::size_t at) {
        if (badOffset) *badOffset = at;
        return std::optional<std::string>{};
    };
    while (i < utf8.size()) {
        std::size_t start = i;
        auto b = static_cast<unsigned char>(utf8[i++]);
        char32_t c;
        int more;
        // The lead byte's high bits give the number of continuation bytes, and its remaining low
        // bits start the code point.
        if (b < 0x80) {
            c = b;
            more = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            more = 3;
        } else {
            return fail(start);
        }
        // Each continuation must match 10xxxxxx and adds 6 bits. For example, C4 85 gives (0x04 <<
        // 6) | 0x05 = 0x105.
        for (int k = 0; k < more; ++k) {
            if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
                return fail(start);
            c = (c << 6) | (static_cast<unsigned char>(utf8[i++]) & 0x3F);
        }
        auto m = unicodeToMazovia(c);
        if (!m) return fail(start);
        out += static_cast<char>(*m);
    }
    return out;
}

// Bytes the table marks 0 decode to '?', so decoding never fails but can no longer tell those
// bytes apart.
char32_t windows1250ToUnicode(unsigned char byte) {
    if (byte < 0x80) return byte;
    char16_t c = cp1250High[byte - 0x80];
    return c ? c : U'?';
}

// Table zeros never match, because code points below 0x80 return earlier.
std::optional<unsigned char> unicodeToWindows1250(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
    for (unsigned b = 0x80; b <= 0xFF; ++b)
        if (cp1250High[b - 0x80] == codePoint) return static_cast<unsigned char>(b);
    return std::nullopt;
}

std::string windows1250ToUtf8(std::string_view text) {
    std::string out;
    for (unsigned char b : text) appendUtf8(out, windows1250ToUnicode(b));
    return out;
}

// Converts through Unicode. A Mazovia character that has no Windows-1250 byte becomes '?'.
std::string mazoviaToWindows1250(std::string_view mazovia) {
    std::string out;
    for (unsigned char b : mazovia) {
        auto w = unicodeToWindows1250(mazoviaToUnicode(b));
        out += w ? static_cast<char>(*w) : '?';
    }
    return out;
}

// Reads at most limit bytes and stops at a NUL. A newline becomes \n, quote and backslash get a
// backslash, and other control bytes and 0x7F become \xHH (byte 0x09 gives \x09). All remaining
// bytes are decoded and written as UTF-8. A null pointer gives the unquoted word null.
std::string quoted(const char* text, char32_t (*decode)(unsigned char), std::size_t limit) {
    if (!text) return "null";
    std::string out = "\"";
    for (std::size_t i = 0; i < limit && text[i]; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            out += "\\n";
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7F) {
            // Four characters plus the terminator fit in the eight bytes.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            appendUtf8(out, decode(b));
        }
    }
    return out + "\"";
}

}  // namespace sim

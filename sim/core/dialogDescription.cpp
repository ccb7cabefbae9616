/*
 * Parses a little-endian dialog description block. The block holds an 8-byte header with two
 * lengths and a control count, then one dialog record and controlCount control records, each a
 * fixed part followed by a NUL-terminated text. readDialogDescription checks every length against
 * the given size. It returns either the parsed description or a message naming the offset where
 * parsing stopped.
 */
#include "sim/core/dialogDescription.h"

#include <cstring>

namespace sim {
namespace {

// Assembled from bytes, so the little-endian result does not depend on the host's byte order.
std::uint16_t word(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t dword(const unsigned char* p) { return word(p) | static_cast<std::uint32_t>(word(p + 2)) << 16; }

std::string refusalAt(std::size_t offset, const std::string& what) {
    return "dialog description, offset " + std::to_string(offset) + ": " + what;
}

}  // namespace

// Relies on the header's first length alone; readDialogDescription then checks that length against
// the real size.
std::size_t dialogDescriptionSize(const unsigned char* block) { return dword(block) + std::size_t{4}; }

std::variant<DialogDescription, std::string> readDialogDescription(const unsigned char* block,
                                                                    std::size_t size) {
    if (size < dialogHeaderSize) return refusalAt(0, "shorter than its 8-byte header");
    DialogDescription d{};
    d.bytesAfterFirstLength = dword(block);
    d.bytesAfterSecondLength = word(block + 4);
    d.controlCount = word(block + 6);
    // The first length counts every byte after itself, and the second counts every byte after the
    // header.
    if (d.bytesAfterFirstLength != size - 4) return refusalAt(0, "the first length does not give the block's size");
    if (d.bytesAfterSecondLength != size - 8) return refusalAt(4, "the second length does not give the block's size");

    std::size_t offset = dialogHeaderSize;
    // Using <= reads controlCount+1 records: a count of 2 reads the dialog record and two
    // controls.
    for (std::size_t i = 0; i <= d.controlCount; ++i) {
        // A record needs its fixed part plus at least the text's terminator. Offset never passes
        // size, so this subtraction cannot wrap.
        if (size - offset < dialogRecordFixedSize + 1) return refusalAt(offset, "a record is cut off");
        const unsigned char* p = block + offset;
        DialogRecord r{offset,
                       word(p),
                       word(p + 2),
                       word(p + 4),
                       word(p + 6),
                       static_cast<std::int16_t>(word(p + 8)),
                       static_cast<std::int16_t>(word(p + 10)),
                       static_cast<std::int16_t>(word(p + 12)),
                       static_cast<std::int16_t>(word(p + 14)),
                       dword(p + 16),
                       {}};
        const unsigned char* text = p + dialogRecordFixedSize;
        // The search for the terminator is limited to the block's remaining bytes.
        const void* end = std::memchr(text, 0, size - offset - dialogRecordFixedSize);
        if (!end) return refusalAt(offset + dialogRecordFixedSize, "a text has no terminator inside the block");
        r.text.assign(reinterpret_cast<const char*>(text), static_cast<const unsigned char*>(end) - text);
        // The first record must be of dialog kind, and no later record may be.
        if ((i == 0) != (r.kind == dialogKind::dialog))
            return refusalAt(offset, i == 0 ? "the first record is no dialog record" : "a second dialog record");
        offset += dialogRecordFixedSize + r.text.size() + 1;
        if (i == 0) d.dialog = std::move(r);
        else d.controls.push_back(std::move(r));
    }
    // Bytes left after the last record cause a refusal rather than being ignored.
    if (offset != size) return refusalAt(offset, "bytes after the last record");
    return d;
}

}  // namespace sim

/*
 * Reads a JSON text into a tree of JsonValue records whose lists and strings live in a JsonArena,
 * or into a JsonError holding a line, a column and a message. parseJson builds a Reader over the
 * text and the document's arena. document() descends through parseValue, which hands each value to
 * parseObject, parseArray, parseString or parseNumber; each of these moves position_ and keeps
 * line_ and column_ in step. Every failure throws a Failure, and parseJson turns it into the
 * error. Object members and array elements collect on two vectors shared by every nesting level,
 * and are copied into the arena when their container closes.
 */
#include "sim/core/json.h"

#include "sim/core/codepage.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace sim {

// Bumps a cursor in the newest block, rounding it up to alignment, which must be a power of two
// for the mask to work: with used at 13 and alignment 8, start is 16. When the request does not
// fit, a fresh block of 1 << 20 bytes takes over, or one of exactly the request when that is
// larger. The old block's tail goes unused, and blocks are freed only with the arena.
void* JsonArena::allocate(std::size_t bytes, std::size_t alignment) {
    constexpr std::size_t blockSize = 1 << 20;
    std::size_t start = (used + alignment - 1) & ~(alignment - 1);
    if (blocks.empty() || start + bytes > capacity) {
        capacity = bytes > blockSize ? bytes : blockSize;
        blocks.emplace_back(new unsigned char[capacity]);  // not zeroed: every byte is written before it is read
        start = 0;
    }
    used = start + bytes;
    return blocks.back().get() + start;
}

std::string shownName(std::string_view name) {
    std::string text;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text += c;
            continue;
        }
        static const char digits[] = "0123456789abcdef";
        text += "\\u00";
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

namespace {

static_assert(std::is_trivially_destructible_v<JsonValue> && std::is_trivially_destructible_v<JsonMember>,
              "the arena frees its blocks without destroying what they hold");

// The root is read at depth 0, so a value inside more than 64 containers fails; this bounds the
// recursion of parseValue.
constexpr int maximumDepth = 64;

// Thrown only by Reader::fail and caught only in parseJson; it carries the place where fail was
// called.
struct Failure {
    JsonError error;
};

class Reader {
public:
    // The reader keeps only a view of the text, so the text must outlive document(). The strings
    // it returns are copies in the arena.
    Reader(std::string_view text, JsonArena& arena) : text_(text), arena_(arena) {}

    JsonValue document() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") advance(3);  // a UTF-8 byte order mark
        // UTF-16 (Notepad's "Unicode"), with or without its byte order mark:
        // no JSON text holds a zero byte, and UTF-16 holds one in every
        // ASCII character.
        if (text_.substr(0, 2) == "\xFF\xFE" || text_.substr(0, 2) == "\xFE\xFF" ||
            text_.substr(0, 4).find('\0') != std::string_view::npos)
            fail("must be UTF-8, not UTF-16 (Notepad's \"Unicode\"): save it as UTF-8");
        skipBlanks();
        // position_ is still 0 only when no byte order mark and no blank was skipped, which picks
        // between the two messages.
        if (atEnd()) fail(position_ == 0 ? "the text is empty" : "the text holds nothing but blanks");
        JsonValue value = parseValue(0);
        skipBlanks();
        // A second value or any other trailing byte fails here, at its own line and column.
        if (position_ != text_.size()) fail("unexpected text after the end of the document");
        return value;
    }

private:
    // Takes the current line and column, so a caller that wants an earlier place, as the
    // duplicate-key check does, must reset them first.
    [[noreturn]] void fail(std::string message) { throw Failure{{line_, column_, std::move(message)}}; }

    bool atEnd() const { return position_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[position_]; }

    // Moves up to count bytes and stops at the end. A newline starts a new line at column 1, and
    // only bytes that are not UTF-8 continuation bytes (10xxxxxx) add a column, so a three-byte
    // character counts once.
    void advance(std::size_t count = 1) {
        while (count-- && !atEnd()) {
            unsigned char c = static_cast<unsigned char>(text_[position_++]);
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column_;  // columns count characters, not bytes
            }
        }
    }

    // Blanks are all ASCII, so lines and columns are counted here byte by byte without advance.
    void skipBlanks() {
        while (position_ < text_.size()) {
            char c = text_[position_];
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++column_;
            } else {
                return;
            }
            ++position_;
        }
    }

    // Past the ASCII bytes for which plain(byte) holds, one column each;
    // returns how many.
    template <class Plain>
    std::size_t skipAscii(Plain plain) {
        std::size_t start = position_;
        while (position_ < text_.size() && plain(static_cast<unsigned char>(text_[position_]))) ++position_;
        column_ += static_cast<int>(position_ - start);
        return position_ - start;
    }
    void skipDigits() {
        skipAscii([](unsigned char c) { return c >= '0' && c <= '9'; });
    }

    // At the end peek gives '\0', which never matches, so a truncated text fails with the same
    // message.
    void expect(char c, const char* what) {
        if (peek() != c) fail(std::string("expected ") + what);
        advance();
    }

    // The value's line and column are taken before it is read, so later checks, such as the
    // ledger's refusals, can point at its first character.
    JsonValue parseValue(int depth) {
        if (depth > maximumDepth) fail("nested too deeply");
        JsonValue value;
        value.line = line_;
        value.column = column_;
        char c = peek();
        if (c == '{') {
            parseObject(value, depth);
        } else if (c == '[') {
            parseArray(value, depth);
        } else if (c == '"') {
            value.kind = JsonValue::Kind::text;
            value.text = parseString();
        } else if ((c == '-' && text_.substr(position_ + 1, 1) != "I") || (c >= '0' && c <= '9')) {
            value.kind = JsonValue::Kind::number;
            value.number = parseNumber(value.numberOutOfRange);
        } else if (literal("true")) {
            value.kind = JsonValue::Kind::boolean;
            value.boolean = true;
        } else if (literal("false")) {
            value.kind = JsonValue::Kind::boolean;
        } else if (literal("null")) {
            value.kind = JsonValue::Kind::null;
        } else if (atEnd()) {
            fail("unexpected end of the document");
        } else {
            // What JavaScript and Python write for numbers JSON cannot hold.
            for (std::string_view word : {"NaN", "Infinity", "-Infinity", "+Infinity"})
                if (text_.substr(position_, word.size()) == word)
                    fail("JSON has no number " + std::string(word) + ": write a finite number");
            fail("expected a value");
        }
        return value;
    }

    // The word must match byte for byte before anything is consumed; a prefix such as "tru"
    // matches none of the three words and ends in "expected a value".
    bool literal(std::string_view word) {
        if (text_.substr(position_, word.size()) != word) return false;
        advance(word.size());
        return true;
    }

    // The values of an object or array gather on a stack shared by every
    // level and move to the arena in one piece when it closes.
    template <class T>
    JsonSpan<T> keep(std::vector<T>& stack, std::size_t base) {
        // The count is what was pushed since base. Nested containers have already cut the stack
        // back to their own bases, so these entries are contiguous and belong to this container
        // alone. An empty run allocates nothing and keeps first null.
        JsonSpan<T> span;
        span.count = stack.size() - base;
        if (span.count) {
            void* place = arena_.allocate(span.count * sizeof(T), alignof(T));
            std::memcpy(place, stack.data() + base, span.count * sizeof(T));
            span.first = static_cast<const T*>(place);
        }
        // Restores the stack to what the enclosing container left, so its own entries stay on top.
        stack.resize(base);
        return span;
    }

    void parseObject(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::object;
        advance();
        skipBlanks();
        // An empty object returns before base is taken, and its members span stays empty.
        if (peek() == '}') {
            advance();
            return;
        }
        // Entries below base belong to enclosing objects. Only those from base up are this
        // object's, both for the duplicate check and for keep.
        const std::size_t base = members_.size();
        for (;;) {
            skipBlanks();
            if (peek() != '"') fail("expected a member name in quotes");
            int keyLine = line_, keyColumn = column_;
            std::string_view key = parseString();
            // Each new key is compared with every earlier key of this object, so the work grows
            // with the square of an object's member count.
            for (std::size_t i = base; i < members_.size(); ++i)
                if (members_[i].name == key) {
                    // Places the error at the key's opening quote rather than after the key.
                    line_ = keyLine;
                    column_ = keyColumn;
                    fail("member \"" + shownName(key) + "\" appears twice");
                }
            skipBlanks();
            expect(':', "':' after a member name");
            skipBlanks();
            JsonValue member = parseValue(depth + 1);
            // key views arena bytes (or is empty), so it stays valid after the member's value
            // reuses scratch_.
            members_.push_back(JsonMember{key, member});
            skipBlanks();
            if (peek() == ',') {
                advance();
                continue;
            }
            expect('}', "',' or '}' in an object");
            value.members = keep(members_, base);
            return;
        }
    }

    void parseArray(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::array;
        advance();
        skipBlanks();
        if (peek() == ']') {
            advance();
            return;
        }
        const std::size_t base = elements_.size();
        for (;;) {
            skipBlanks();
            JsonValue element = parseValue(depth + 1);
            elements_.push_back(element);
            skipBlanks();
            if (peek() == ',') {
                advance();
                continue;
            }
            expect(']', "',' or ']' in an array");
            value.elements = keep(elements_, base);
            return;
        }
    }

    // Takes one hex digit in either case; anything else, including the end of the text, fails.
    unsigned hexDigit() {
        char c = peek();
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            fail("expected four hexadecimal digits after \\u");
        advance();
        return digit;
    }

    // Reads four digits, most significant first: "00e9" gives 0xE9.
    char32_t escapedUnit() {
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) unit = unit * 16 + hexDigit();
        return unit;
    }

    // One UTF-8 sequence copied as it stands, after checking it is well formed.
    void copyUtf8Sequence(std::string& out) {
        // Bytes past the end read as 0, which is no continuation byte, so a sequence cut off by
        // the end fails without reading beyond the text.
        auto byte = [&](std::size_t i) -> unsigned char {
            return position_ + i < text_.size() ? static_cast<unsigned char>(text_[position_ + i]) : 0;
        };
        unsigned char lead = byte(0);
        int length;
        char32_t c;
        // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up lie
        // past U+10FFFF; these and a stray continuation byte fall to the refusal below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            fail("invalid UTF-8");
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0xA2, then 0x20AC.
        for (int i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) fail("invalid UTF-8");
            c = (c << 6) | (byte(i) & 0x3F);
        }
        // Refuses overlong three- and four-byte forms, values past U+10FFFF and encoded
        // surrogates.
        if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            fail("invalid UTF-8");
        out.append(text_.substr(position_, static_cast<std::size_t>(length)));
        advance(static_cast<std::size_t>(length));
    }

    // The string's value, kept in the arena.
    std::string_view parseString() {
        advance();  // the opening quote
        // scratch_ is one buffer reused for every string, so the result is copied into the arena
        // before parseString returns.
        std::string& out = scratch_;
        out.clear();
        for (;;) {
            // A run of plain characters at once.
            std::size_t start = position_;
            // The fast path takes printable ASCII other than quote and backslash; an empty run
            // falls through to the cases below.
            if (std::size_t n = skipAscii([](unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; })) {
                out.append(text_.data() + start, n);
                continue;
            }
            if (atEnd()) fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') {
                advance();
                // An empty string is a default view and uses no arena bytes.
                if (out.empty()) return {};
                auto* place = static_cast<char*>(arena_.allocate(out.size(), 1));
                std::memcpy(place, out.data(), out.size());
                return {place, out.size()};
            }
            if (c < 0x20) fail("control character in a string (write it as an escape)");
            if (c >= 0x80) {
                copyUtf8Sequence(out);
                continue;
            }
            // Only 0x7F reaches this point, because the fast path leaves it out.
            if (c != '\\') {
                out += static_cast<char>(c);
                advance();
                continue;
            }
            // Passes the backslash and the escape letter. At the end, e is '\0', which falls to
            // default and fails.
            advance();
            char e = peek();
            advance();
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t unit = escapedUnit();
                    if (unit >= 0xDC00 && unit <= 0xDFFF) fail("lone low surrogate in \\u escape");
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        if (!literal("\\u")) fail("high surrogate without its low half");
                        char32_t low = escapedUnit();
                        if (low < 0xDC00 || low > 0xDFFF) fail("high surrogate without its low half");
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    sim::appendUtf8(out, unit);
                    break;
                }
                default: fail("unknown escape in a string");
            }
        }
    }

    // Walks the JSON number grammar first, so only a well-formed span reaches from_chars: an
    // optional minus, then 0 or a run not starting with 0, an optional fraction and an optional
    // exponent. For "012" only "0" is taken, and the caller then fails on the "1".
    double parseNumber(bool& outOfRange) {
        std::size_t start = position_;
        if (peek() == '-') advance();
        if (peek() == '0') {
            advance();
        } else if (peek() >= '1' && peek() <= '9') {
            skipDigits();
        } else {
            fail("expected a digit");
        }
        if (peek() == '.') {
            advance();
            if (!(peek() >= '0' && peek() <= '9')) fail("expected a digit after the decimal point");
            skipDigits();
        }
        if (peek() == 'e' || peek() == 'E') {
            advance();
            if (peek() == '+' || peek() == '-') advance();
            if (!(peek() >= '0' && peek() <= '9')) fail("expected a digit in the exponent");
            skipDigits();
        }
        double number = 0.0;
        const char* first = text_.data() + start;
        const char* last = text_.data() + position_;
        auto [end, error] = std::from_chars(first, last, number);
        // A value that from_chars reports out of range is not a failure here: it is marked and set
        // to infinity with the sign of the text, and the flag is left for the reader of the tree
        // to act on.
        if (error == std::errc::result_out_of_range) {
            outOfRange = true;  // beyond a double: the ledger's rules refuse it
            number = *first == '-' ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
        } else if (error != std::errc() || end != last) {
            fail("malformed number");
        }
        return number;
    }

    std::string_view text_;
    JsonArena& arena_;
    // Pending members of every open object, innermost object's last.
    std::vector<JsonMember> members_;
    std::vector<JsonValue> elements_;
    // The decoding buffer for one string at a time.
    std::string scratch_;
    std::size_t position_ = 0;
    // Both lines and columns start at 1, and columns count characters.
    int line_ = 1;
    int column_ = 1;
};

}  // namespace

// Searches linearly by exact bytes and returns the first match. Duplicate names were refused while
// parsing, so at most one can match.
const JsonValue* JsonValue::member(std::string_view key) const {
    for (const auto& m : members)
        if (m.name == key) return &m.value;
    return nullptr;
}

// The Reader holds a reference to the document's own arena, and the document is returned with its
// root. On a Failure, the local document and every block allocated so far are freed.
std::variant<JsonDocument, JsonError> parseJson(std::string_view text) {
    JsonDocument document{std::make_unique<JsonArena>(), {}};
    try {
        document.root = Reader(text, *document.arena).document();
        return document;
    } catch (const Failure& failure) {
        return failure.error;
    }
}

// Gives names with their articles, for messages; the last return covers a value outside the
// enumeration.
const char* jsonKindName(JsonValue::Kind kind) {
    switch (kind) {
        case JsonValue::Kind::null: return "null";
        case JsonValue::Kind::boolean: return "a truth value";
        case JsonValue::Kind::number: return "a number";
        case JsonValue::Kind::text: return "a text";
        case JsonValue::Kind::array: return "an array";
        case JsonValue::Kind::object: return "an object";
    }
    return "a value";
}

}  // namespace sim

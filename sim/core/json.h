// A small strict JSON reader (RFC 8259) for the simulator's ledger files:
// UTF-8 only, no comments, no trailing commas, no duplicate keys; every value
// remembers its line and column so that errors can say where they are.
//
// The tree lives in an arena of its own, a few large blocks freed together:
// one heap block per member list would make a large ledger's reading grow
// faster than the file under a heap that walks its free list (Wine's).
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sim {

// A run of values in the tree's arena.
template <class T>
struct JsonSpan {
    const T* first = nullptr;
    std::size_t count = 0;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const T* begin() const { return first; }
    const T* end() const { return first + count; }
    const T& operator[](std::size_t i) const { return first[i]; }
};

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, text, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    bool numberOutOfRange = false;  // too large or too small for a double
    double number = 0.0;
    std::string_view text;  // the string's value, UTF-8
    JsonSpan<JsonValue> elements;
    JsonSpan<JsonMember> members;  // in file order
    int line = 0;
    int column = 0;

    const JsonValue* member(std::string_view key) const;
};

struct JsonMember {
    std::string_view name;
    JsonValue value;
};

// Blocks that hold a tree's values and texts.
struct JsonArena {
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::size_t used = 0, capacity = 0;

    void* allocate(std::size_t bytes, std::size_t alignment);
};

// A parsed document: the root and the arena its values live in.
struct JsonDocument {
    std::unique_ptr<JsonArena> arena;
    JsonValue root;
};

struct JsonError {
    int line;
    int column;
    std::string message;
};

std::variant<JsonDocument, JsonError> parseJson(std::string_view text);

const char* jsonKindName(JsonValue::Kind kind);

// A name from the file in a message: control characters escaped, so that the
// message stays one line and never drives the user's terminal.
std::string shownName(std::string_view name);

}  // namespace sim

// Command-line options. Each part of the simulator registers the options it
// owns with a table of OptionDefs; parseOptions applies them in order.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// What an option is for; --help and the README list the options by group.
enum class OptionGroup {
    running,      // running and answering
    ledger,       // ledger and date
    hostVersion,  // host version and missing services
    processor,    // the host's processor state
    faults,       // faults of the host and of the plug-in
    scripting,    // scripting and transcript
};

// Whether an option may be given more than once in a session.
enum class OptionRepeat {
    once,         // a second one would silently override the first: refused
    accumulates,  // each adds to a list (--keys, --without)
};

struct OptionDef {
    OptionGroup group;
    const char* name;       // "--ledger"
    const char* valueName;  // "FILE", or nullptr for a flag
    const char* help;
    // Applies the option; returns false with a message for a bad value.
    // Null for what main reads before the options (--then, @FILE): listed only.
    bool (*apply)(const char* value, std::string& error);
    OptionRepeat repeat = OptionRepeat::once;
};

void registerOptions(const OptionDef* defs, std::size_t count);

struct OptionRegistration {
    template <std::size_t N>
    explicit OptionRegistration(const OptionDef (&defs)[N]) {
        registerOptions(defs, N);
    }
};

// Two options that contradict each other in one session: the later one is
// refused, naming the earlier.
struct OptionConflict {
    const char* first;
    const char* second;
    const char* why;  // "they set the same stamp"
};

void registerConflicts(const OptionConflict* conflicts, std::size_t count);

struct ConflictRegistration {
    template <std::size_t N>
    explicit ConflictRegistration(const OptionConflict (&conflicts)[N]) {
        registerConflicts(conflicts, N);
    }
};

// One session's options, applied in order; false with a one-line message.
// An empty value, an option given twice (unless it accumulates) and two
// options that contradict each other are refused before being applied.
bool parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usageText();

// Helpers for option values.
bool parseInteger(const char* text, long long low, long long high, long long& value);
// The items of a comma-separated list, empty ones kept ("" is one empty item).
std::vector<std::string> splitList(const char* value);

/*
 * Keeps process-wide tables of option definitions and conflicting pairs that other parts of the
 * simulator add to through registerOptions and registerConflicts. parseOptions walks one session's
 * arguments against those tables, refusing unknown names, missing or empty values, repeats and
 * conflicts, and calls each option's apply in argument order. usageText lists the same tables
 * grouped under fixed headings. Both tables are function-local statics, so they are built on first
 * use whenever a registration runs.
 */
#include "sim/win32/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<OptionDef>& options() {
    static std::vector<OptionDef> all;
    return all;
}

std::vector<OptionConflict>& conflicts() {
    static std::vector<OptionConflict> all;
    return all;
}

// An option as the user gave it, for a message naming two of them.
std::string given(const std::string& name, const char* value) {
    // For example "--ledger a.txt" for a valued option, or just "--help" for a flag.
    return value ? name + " " + value : name;
}

}  // namespace

void registerOptions(const OptionDef* defs, std::size_t count) {
    options().insert(options().end(), defs, defs + count);
}

void registerConflicts(const OptionConflict* list, std::size_t count) {
    conflicts().insert(conflicts().end(), list, list + count);
}

// Base 0 lets strtoll read "0x10" as 16 and a leading 0 as octal, so "08" stops at the 8 and fails
// the end check. Overflow sets errno to ERANGE. `value` is written even when the result is false.
bool parseInteger(const char* text, long long low, long long high, long long& value) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text, &end, 0);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool parseOptions(const std::vector<std::string>& args, std::string& error) {
    struct Seen {
        const OptionDef* def;
        std::string given;
    };
    std::vector<Seen> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const char* inlineValue = nullptr;
        // "-h" is the only short alias.
        std::string name = arg == "-h" ? "--help" : arg;
        // Only arguments starting with "--" are split at their first '=', so "--ledger=a.txt"
        // yields name "--ledger" and value "a.txt".
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.c_str() + eq + 1;
        }
        const OptionDef* def = nullptr;
        // Definitions with a null apply never match, so --then or @FILE reaching this point is
        // reported as unknown. If two definitions share a name, the last one registered wins.
        for (const auto& d : options())
            if (d.apply && name == d.name) def = &d;
        if (!def) {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
        const char* value = inlineValue;
        if (def->valueName && !value) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value " + def->valueName;
                return false;
            }
            value = args[++i].c_str();
        } else if (!def->valueName && value) {
            error = name + " takes no value";
            return false;
        }
        // An empty value is a mistake in a script ("--ledger $unset"), never a choice.
        if (value && !*value) {
            error = name + " needs a value " + def->valueName + ", not an empty one";
            return false;
        }
        // Each new option is checked against every earlier one: a repeat of a once-only option, or
        // a conflict pair in either order.
        for (const Seen& s : seen) {
            if (s.def == def && def->repeat == OptionRepeat::once) {
                error = name + ": given twice (" + s.given + ", then " + given(name, value) + "); give it once";
                return false;
            }
            for (const OptionConflict& c : conflicts()) {
                if ((name == c.second && std::strcmp(s.def->name, c.first) == 0) ||
                    (name == c.first && std::strcmp(s.def->name, c.second) == 0)) {
                    error = name + ": cannot be given with " + s.def->name + " (" + c.why + ")";
                    return false;
                }
            }
        }
        // Recorded before apply; if apply fails, the whole parse stops anyway. Options applied
        // earlier keep their effect.
        seen.push_back({def, given(name, value)});
        std::string why;
        if (!def->apply(value, why)) {
            error = name + ": " + why;
            return false;
        }
    }
    return true;
}

std::string usageText() {
    struct Heading {
        OptionGroup group;
        const char* title;
    };
    static constexpr Heading headings[] = {
        {OptionGroup::running, "Running and answering"},
        {OptionGroup::ledger, "Ledger and date"},
        {OptionGroup::hostVersion, "Host version and missing services"},
        {OptionGroup::processor, "Processor state"},
        {OptionGroup::faults, "Faults"},
        {OptionGroup::scripting, "Scripting and transcript"},
    };
    std::string text =
        "usage: ./run [OPTIONS]\n"
        "   or: scripts/wine-run build/win32/bin/vantreo-sim.exe [OPTIONS]\n"
        "vantreo-sim loads korvandilek.dll as the Vantreo host does and offers it the host's services.\n"
        "Without options: the interactive host in the terminal, on the embedded sample ledger.\n";
    for (const Heading& heading : headings) {
        text += std::string("\n") + heading.title + ":\n";
        // What main reads before the options (--then, @FILE) comes last.
        std::vector<const OptionDef*> listed;
        // Two passes keep the registration order within a group, with the options that have an
        // apply ahead of the ones that are only listed.
        for (const auto& d : options())
            if (d.group == heading.group && d.apply) listed.push_back(&d);
        for (const auto& d : options())
            if (d.group == heading.group && !d.apply) listed.push_back(&d);
        for (const OptionDef* def : listed) {
            const OptionDef& d = *def;
            std::string head = std::string("  ") + d.name + (d.valueName ? std::string(" ") + d.valueName : "");
            // Help text starts at column 28. "  --ledger FILE" (15 characters) is padded to 28. A
            // head of 28 or more characters puts its help on the next line, indented 28.
            if (head.size() < 28) head.resize(28, ' ');
            else head += "\n" + std::string(28, ' ');
            text += head + d.help + "\n";
        }
    }
    return text +
           "\nExit status (with --then: the first session's that is not 0):\n"
           "  0  the session ran (--rows: no list is said in one line on standard error)\n"
           "  1  the ledger cannot be read or breaks the format's rules\n"
           "  2  bad options: unknown, an empty or bad value, given twice, contradicting each other,\n"
           "     or a --transcript that names an input\n"
           "  3  the plug-in cannot be loaded\n"
           "  4  the plug-in refused the host (its message is printed first)\n"
           "  5  a fault in plug-in code reached the host's handler, or a breach of its processor state\n"
           "  6  output cannot be written (standard output or error, the transcript)\n"
           "  7  a fault in the host simulator's own code\n"
           "  129  hung up (SIGHUP to ./run)\n"
           "  130  interrupted (Ctrl-C)\n"
           "  143  terminated (SIGTERM to ./run, Ctrl-Break, the console closed)\n";
}

std::vector<std::string> splitList(const char* value) {
    // Starting with one empty item means "" gives {""} and "a,,b," gives {"a", "", "b", ""}.
    // `value` must not be null.
    std::vector<std::string> items(1);
    for (const char* c = value; *c; ++c) {
        if (*c == ',') items.emplace_back();
        else items.back() += *c;
    }
    return items;
}

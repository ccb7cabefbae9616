// The option parser and -h's text, both read from an option table.
#include "sim/win32/host/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/win32/host/exitStatus.h"

namespace {

// An option as the user gave it, for a message naming two of them.
std::string given(const std::string& name, const char* value) {
    // Returns "name value" for an option that took a value and the bare name for a flag, e.g.
    // given("--ledger", "a.db") is "--ledger a.db"; parseSession stores this in each seen entry
    // and quotes it when an option comes twice.
    return value ? name + " " + value : name;
}

// One line of the exit-status list in the usage, with two blanks before and after the number, e.g.
// status 4 with text "no ledger" gives "  4  no ledger" and a newline.
std::string formattedStatus(const ExitStatusText& status) {
    return "  " + std::to_string(status.status) + "  " + status.text + "\n";
}

// True only when a's own list names b; parseSession asks in both directions because one of the two
// rows may list the other.
bool contradict(const OptionDef& a, const OptionDef& b) { return contradicts(a, b.name); }

}  // namespace

// A row with no list contradicts nothing.
bool contradicts(const OptionDef& row, const char* name) {
    if (!row.contradicts) return false;
    // Blanks around both the list and the name make only whole names match: with the list
    // "--answer --rows", the name "--row" searches for " --row " and fails, while " --rows " is
    // found.
    std::string names = std::string(" ") + row.contradicts + " ";
    return names.find(std::string(" ") + name + " ") != std::string::npos;
}

// Null or empty text is refused first because strtoll on "" returns 0 and leaves end on the
// terminator, which would otherwise pass.
bool parseInteger(const char* text, long long low, long long high, long long& value) {
    if (!text || !*text) return false;
    // strtoll sets errno only on a range error, so a stale value from earlier code must be
    // cleared.
    errno = 0;
    char* end = nullptr;
    // Base 0 follows the C prefixes: "0x10" reads as 16 and "010" as 8; value is written even when
    // the result is false.
    value = std::strtoll(text, &end, 0);
    // Trailing text ("12k") fails on *end, a number beyond long long fails on errno, and both
    // bounds are inclusive.
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool parseSession(std::span<const OptionDef> table, const std::vector<std::string>& args, ParsedSession& parsed,
                  std::string& error) {
    // Starting from a default value keeps nothing from an earlier parse.
    parsed = ParsedSession{};
    struct Seen {
        const OptionDef* def;
        std::string given;
    };
    std::vector<Seen> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const char* inlineValue = nullptr;
        std::string name = arg;
        // Only an argument starting with "--" splits, at its first '=': "--ledger=a=b" gives the
        // value "a=b"; inlineValue points into args, which outlives the loop.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.c_str() + eq + 1;
        }
        const OptionDef* def = nullptr;
        // Rows with neither apply nor an answer are read by the driver and never match here; if
        // two rows match, the later one wins.
        for (const auto& d : table)
            if ((d.apply || d.answer != ParserAnswer::none) && (name == d.name || (d.shortName && name == d.shortName)))
                def = &d;
        if (!def) {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
        // From here on the long name is used, so messages and seen entries say "--help" even when
        // "-h" was given.
        name = def->name;
        const char* value = inlineValue;
        // Without an inline value the next argument is taken whatever it is, even one starting
        // with "-".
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
        // Each option is checked against every earlier one, so a contradicting pair is refused in
        // either order; the reason quoted is that of the row whose list names the other.
        for (const Seen& s : seen) {
            if (s.def == def && def->repeat == OptionRepeat::once) {
                error = name + ": given twice (" + s.given + ", then " + given(name, value) + "); give it once";
                return false;
            }
            if (contradict(*def, *s.def) || contradict(*s.def, *def)) {
                error = name + ": cannot be given with " + s.def->name + " (" +
                        (contradict(*def, *s.def) ? def->why : s.def->why) + ")";
                return false;
            }
        }
        seen.push_back({def, given(name, value)});
        // -h ends the reading here: what follows is neither read nor refused.
        if (def->answer == ParserAnswer::help) {
            parsed.answer = ParserAnswer::help;
            return true;
        }
        // --version is only noted: later options are still checked and applied, so an error after
        // it still fails the parse.
        if (def->answer == ParserAnswer::version) parsed.answer = ParserAnswer::version;
        std::string why;
        // A failing apply leaves parsed.options partly filled; its message becomes "name: why".
        if (def->apply && !def->apply(parsed.options, value, why)) {
            error = name + ": " + why;
            return false;
        }
    }
    return true;
}

// Each group appears under its heading, and its rows in table order; a group with no rows still
// prints its heading.
std::string usageText(std::span<const OptionDef> table) {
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
        for (const OptionDef& d : table) {
            if (d.group != heading.group) continue;
            // The name and value name are padded to column 28, e.g. "  --ledger FILE" (15
            // characters) gets 13 blanks; a head of 28 or more ends its line and the help starts
            // on the next, indented 28.
            std::string head = std::string("  ") + d.name + (d.valueName ? std::string(" ") + d.valueName : "");
            if (head.size() < 28) head.resize(28, ' ');
            else head += "\n" + std::string(28, ' ');
            text += head + d.help + "\n";
        }
    }
    text += "\nExit status (with --then: the first session's that is not 0):\n";
    for (const ExitStatusText& status : exitStatusTexts) text += formattedStatus(status);
    return text;
}

// A row the kit uses gives one line for its long name and one for its short name, sharing the
// rest: a reads row "--ledger" with no kit.what and status 3 gives "--ledger\treads\t--ledger\t3".
std::string kitOptionsText(std::span<const OptionDef> table) {
    std::string text;
    for (const OptionDef& d : table) {
        const char* use = nullptr;
        // With no default case, KitUse::none leaves use null and the row is skipped.
        switch (d.kit.use) {
        case KitUse::none: break;
        case KitUse::readsFile: use = "reads"; break;
        case KitUse::loadsModule: use = "loads"; break;
        case KitUse::writesFile: use = "writes"; break;
        case KitUse::scripted: use = "scripted"; break;
        }
        if (!use) continue;
        std::string line = std::string("\t") + use + "\t" + (d.kit.what ? d.kit.what : d.name) + "\t" +
                           std::to_string(d.kit.status) + "\n";
        text += d.name + line;
        if (d.shortName) text += d.shortName + line;
    }
    return text;
}

// Starting with one empty item gives "" as [""], "a,,b" as ["a", "", "b"] and "a," as ["a", ""]; a
// comma cannot be escaped and value must not be null.
std::vector<std::string> splitList(const char* value) {
    std::vector<std::string> items(1);
    for (const char* c = value; *c; ++c) {
        if (*c == ',') items.emplace_back();
        else items.back() += *c;
    }
    return items;
}

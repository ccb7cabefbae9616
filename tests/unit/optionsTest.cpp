// The simulator's option checking: what parseSession refuses before an
// option is applied (an empty value, one given twice, two that contradict
// each other), what it lets through, and the one line it says.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/win32/host/options.h"

namespace {

// What the options below were applied with, in order.
std::vector<std::string> applied;

bool note(SessionOptions&, const char* value, std::string&) {
    applied.push_back(value ? value : "(flag)");
    return true;
}

bool refuseBad(SessionOptions& options, const char* value, std::string& error) {
    if (std::string(value) == "bad") {
        error = "expected good";
        return false;
    }
    return note(options, value, error);
}

const OptionDef testOptions[] = {
    {"--t-file", "FILE", {}, OptionGroup::ledger, "a file", OptionRepeat::once, nullptr, nullptr, note},
    {"--t-mode", "yes|no", {}, OptionGroup::running, "a choice", OptionRepeat::once, nullptr, nullptr, refuseBad},
    {"--t-flag", nullptr, {}, OptionGroup::running, "a flag", OptionRepeat::once, nullptr, nullptr, note},
    {"--t-keys", "LIST", {}, OptionGroup::running, "a list", OptionRepeat::accumulates, nullptr, nullptr, note},
    {"--t-stamp", "TEXT", {}, OptionGroup::hostVersion, "a stamp", OptionRepeat::once, nullptr, nullptr, note},
    {"--t-stamp-value", "N", {}, OptionGroup::hostVersion, "a stamp's number", OptionRepeat::once, "--t-stamp",
     "both set the stamp", note},
    {"--t-listed", nullptr, {}, OptionGroup::scripting, "read before the options", OptionRepeat::once, nullptr,
     nullptr, nullptr},
};

struct Case {
    std::vector<std::string> args;
    const char* error;  // nullptr: accepted
    std::vector<std::string> applied;
};

}  // namespace

TEST(Options, RefusedWithOneLineOrApplied) {
    const Case cases[] = {
        {{"--t-file", "a.json", "--t-flag"}, nullptr, {"a.json", "(flag)"}},
        {{"--t-file=a.json"}, nullptr, {"a.json"}},
        // A list that accumulates may come again; its items add up.
        {{"--t-keys", "down", "--t-keys", "esc"}, nullptr, {"down", "esc"}},
        // An empty value, as an unset variable in a script gives it.
        {{"--t-file", ""}, "--t-file needs a value FILE, not an empty one", {}},
        {{"--t-file="}, "--t-file needs a value FILE, not an empty one", {}},
        {{"--t-flag", "--t-file"}, "--t-file needs a value FILE", {"(flag)"}},
        // Given twice: the second would silently win.
        {{"--t-mode", "yes", "--t-mode", "no"}, "--t-mode: given twice (--t-mode yes, then --t-mode no); give it once",
         {"yes"}},
        {{"--t-file", "A", "--t-flag", "--t-file=B"}, "--t-file: given twice (--t-file A, then --t-file B); give it once",
         {"A", "(flag)"}},
        {{"--t-flag", "--t-flag"}, "--t-flag: given twice (--t-flag, then --t-flag); give it once", {"(flag)"}},
        // Contradicting each other, in either order.
        {{"--t-stamp", "Jul 30 2004", "--t-stamp-value", "1"},
         "--t-stamp-value: cannot be given with --t-stamp (both set the stamp)", {"Jul 30 2004"}},
        {{"--t-stamp-value", "1", "--t-stamp", "Jul 30 2004"},
         "--t-stamp: cannot be given with --t-stamp-value (both set the stamp)", {"1"}},
        {{"--t-mode", "bad"}, "--t-mode: expected good", {}},
        {{"--t-flag=x"}, "--t-flag takes no value", {}},
        {{"--t-listed"}, "unknown option --t-listed (see --help)", {}},
        {{"t-file"}, "unknown option t-file (see --help)", {}},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const auto& a : c.args) args += "[" + a + "] ";
        applied.clear();
        std::string error;
        ParsedSession parsed;
        bool accepted = parseSession(testOptions, c.args, parsed, error);
        EXPECT_EQ(accepted, c.error == nullptr) << args;
        EXPECT_EQ(error, c.error ? c.error : "") << args;
        EXPECT_EQ(applied, c.applied) << args;
    }
}

TEST(Options, HelpListsProcessorStateAndEveryStatus) {
    std::string text = usageText(testOptions);
    EXPECT_NE(text.find("\nProcessor state:\n"), std::string::npos);
    for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  ", "\n  6  ", "\n  7  ",
                               "\n  130  interrupted (Ctrl-C)\n", "\n  143  "})
        EXPECT_NE(text.find(status), std::string::npos) << status;
}

// The simulator's own table: names once each, every contradiction naming a
// row of the table, and a few sessions read into their value.
TEST(Options, TheSimulatorsTable) {
    std::span<const OptionDef> table = optionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionDef& row = table[i];
        EXPECT_TRUE(*row.help) << row.name;
        for (std::size_t j = i + 1; j < table.size(); ++j) EXPECT_STRNE(row.name, table[j].name);
        if (!row.contradicts) continue;
        bool found = false;
        for (const OptionDef& other : table) found = found || contradicts(row, other.name);
        EXPECT_TRUE(found && row.why) << row.name << " contradicts " << row.contradicts;
    }
    // The modes (the scripted options that set a session's value) contradict each other in the table.
    for (const OptionDef& a : table) {
        for (const OptionDef& b : table) {
            bool modes = &a != &b && a.kit.use == KitUse::scripted && b.kit.use == KitUse::scripted && a.apply &&
                         b.apply;
            if (modes) EXPECT_TRUE(contradicts(a, b.name) || contradicts(b, a.name)) << a.name << ", " << b.name;
        }
    }
    struct TableCase {
        std::vector<std::string> args;
        const char* error;  // nullptr: accepted
    };
    const TableCase cases[] = {
        {{"--rows", "--answer", "no"}, "--answer: cannot be given with --rows (one mode at a time)"},
        {{"--host-stamp", "Jul 30 2004", "--host-stamp-value", "1"},
         "--host-stamp-value: cannot be given with --host-stamp (both set the stamp buildStamp(null) reports)"},
        {{"--keys", "down", "--keys", "f5,esc", "--without", "52249", "--without", "52267"}, nullptr},
        {{"--fpu-control", "0272"}, nullptr},
        {{"--fpu-control", "-1"}, "--fpu-control: expected a 16-bit control word, hexadecimal (0x027F) or decimal"},
        {{"--null-table", "36:2", "--fail-realloc", "3", "--scan-error", "4"}, nullptr},
        {{"--box-answers", "retry,ok", "--box-answers", "nope"},
         "--box-answers: \"nope\" is not one of abort, retry, ignore, ok"},
    };
    for (const TableCase& c : cases) {
        ParsedSession parsed;
        std::string error;
        EXPECT_EQ(parseSession(table, c.args, parsed, error), c.error == nullptr) << c.args[0];
        EXPECT_EQ(error, c.error ? c.error : "") << c.args[0];
    }
    // What the sessions set lands in the value, and nowhere else.
    ParsedSession parsed;
    std::string error;
    ASSERT_TRUE(parseSession(table,
                             {"--rows", "--keys", "down", "--keys", "esc", "--without", "52249,52267", "--fpu-control",
                              "0272", "--null-table", "36:2", "--verify", "--version"},
                             parsed, error))
        << error;
    const SessionOptions& o = parsed.options;
    EXPECT_EQ(o.mode, RunMode::Rows);
    EXPECT_EQ(o.keys.size(), 2u);
    EXPECT_EQ(o.withheld, (std::vector<std::uint16_t>{52249, 52267}));
    EXPECT_EQ(o.fpuControl, 272);
    EXPECT_EQ(o.failures.nullTable, 36);
    EXPECT_EQ(o.failures.nullTableFrom, 2u);
    EXPECT_TRUE(o.verify);
    EXPECT_EQ(parsed.answer, ParserAnswer::version);
    // -h ends the reading: a bad option after it is not read.
    ASSERT_TRUE(parseSession(table, {"--rows", "-h", "--no-such-option"}, parsed, error));
    EXPECT_EQ(parsed.answer, ParserAnswer::help);
}

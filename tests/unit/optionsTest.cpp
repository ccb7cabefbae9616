// The simulator's option checking: what parseSession refuses before an
// option is applied (an empty value, one given twice, two that contradict
// each other), what it lets through, and the one line it says.
#include <gtest/gtest.h>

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
    {"--t-file", "FILE", OptionGroup::ledger, "a file", OptionRepeat::once, nullptr, nullptr, note},
    {"--t-mode", "yes|no", OptionGroup::running, "a choice", OptionRepeat::once, nullptr, nullptr, refuseBad},
    {"--t-flag", nullptr, OptionGroup::running, "a flag", OptionRepeat::once, nullptr, nullptr, note},
    {"--t-keys", "LIST", OptionGroup::running, "a list", OptionRepeat::accumulates, nullptr, nullptr, note},
    {"--t-stamp", "TEXT", OptionGroup::hostVersion, "a stamp", OptionRepeat::once, nullptr, nullptr, note},
    {"--t-stamp-value", "N", OptionGroup::hostVersion, "a stamp's number", OptionRepeat::once, "--t-stamp",
     "both set the stamp", note},
    {"--t-listed", nullptr, OptionGroup::scripting, "read before the options", OptionRepeat::once, nullptr, nullptr,
     nullptr},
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

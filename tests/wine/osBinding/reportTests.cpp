// The missing-service report, its null returns, and every service the plug-in
// calls answered by its null return after Ignore.
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "binding/nullReturns.h"
#include "frame/hostServices.h"
#include "tests/wine/osBinding/registerCall.h"
#include "tests/wine/osBinding/support.h"
#include "tests/wine/osBinding/tests.h"

namespace {

using Report = std::int32_t(__stdcall*)(std::uintptr_t service, const char* moduleName);
using Pick = void(__stdcall*)(std::uintptr_t service, void** slot);

// When no module name is given, the report names this path (roundAmountReport expects that). The
// buffer is MAX_PATH bytes.
std::string exePath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// The report's lines after the host's conversion to Windows-1250.
std::vector<std::string> expectedLines(const std::string& module, const std::string& service) {
    return {"W module  " + module + " ",
            "brak wpisu  " + service + " ",
            "Wywo\xB3" "ano z wtyczki  'Dorvantelisken' .",
            "",
            "B\xB3\xB9" "d ten mo\xBF" "na zignorowa\xE6 lecz dalsza praca",
            "programu w tych warunkach mo\xBF" "e by\xE6 niebezpieczna.",
            "",
            "Konieczna jest aktualizacja programu!"};
}

// This is the caption expected after the host's conversion.
const char convertedCaption[] = "POWA\xAFNY B\xA3\xA5" "D WTYCZKI";

// A wrong line count is reported once. The lines both texts share are still compared, so the
// differing ones are named.
void compareLines(const std::string& text, const std::vector<std::string>& want, const std::string& label) {
    auto lines = splitLines(text);
    CHECK(lines.size() == want.size(), label + ": " + std::to_string(lines.size()) + " lines");
    for (std::size_t i = 0; i < lines.size() && i < want.size(); ++i)
        CHECK(lines[i] == want[i], label + ": line " + std::to_string(i + 1) + " reads '" + lines[i] + "'");
}

// Service 52179 is withheld, so its entry reports it, and the scripted Ignore makes it give the
// x87 null return. The arguments are a double in slots 0 and 1 and an int in slot 2: three slots,
// 12 bytes removed. popDouble is set because this service answers on the x87 stack.
void roundAmountReport(const Plugin& plugin) {
    offerStandardServices();
    testHost.withheld = {52179};
    plugin.setHostCallback();
    scriptBoxes({IDIGNORE});
    RegisterCall call = {};
    call.target = plugin.symbol("_serviceEntry52179");
    double amount = 1234.0;
    // The 8 bytes of 1234.0 fill the first two 32-bit slots, low half first, as a double is laid
    // out on the stack.
    std::memcpy(call.args, &amount, 8);
    call.args[2] = 1;
    call.count = 3;
    call.popDouble = 1;
    callPatterned(&call);
    auto boxes = takeBoxes();
    CHECK(boxes.size() == 1, "52179: one box");
    if (boxes.empty()) return;
    compareLines(boxes[0].text, expectedLines(exePath(), "52179"), "52179");
    CHECK(boxes[0].caption == convertedCaption, "52179: caption '" + boxes[0].caption + "'");
    // 0x2012 is MB_ABORTRETRYIGNORE (0x2) | MB_ICONERROR (0x10) | MB_TASKMODAL (0x2000).
    CHECK(boxes[0].style == (MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_TASKMODAL), "52179: style 0x2012");
    CHECK(call.resultDouble == 0.0 && fpuDepthChange(call) == 0, "52179: 0.0 left on a balanced x87 stack");
    CHECK(call.espAfter == call.espBefore + 12 && *clobbered(call) == 0, "52179: stack and registers kept");
    // The MessageBoxA of the report is the system's, never a host replacement.
    std::uintptr_t* boxCell = plugin.delayCell("USER32.dll", "MessageBoxA");
    CHECK(boxCell && cellValue(boxCell) == reinterpret_cast<std::uintptr_t>(
                                               GetProcAddress(GetModuleHandleA("user32.dll"), "MessageBoxA")),
          "MessageBoxA bound to USER32's");
}

// The answers are scripted in order. boxes is the number of boxes expected, and result is the
// report's expected return value.
struct AnswerCase {
    const char* label;
    std::vector<int> answers;
    std::size_t boxes;
    std::int32_t result;
};

// Retry shows the box again, so two Retries and then Ignore make three boxes and return 1. Abort,
// or a box that fails with 0, ends after one box and returns 0.
const AnswerCase answerCases[] = {
    {"Retry twice, then Ignore", {IDRETRY, IDRETRY, IDIGNORE}, 3, 1},
    {"Abort", {IDABORT}, 1, 0},
    {"a failed box", {0}, 1, 0},
};

void reportAnswers(const Plugin& plugin) {
    auto report = reinterpret_cast<Report>(plugin.symbol("_reportMissingService@8"));
    for (const AnswerCase& c : answerCases) {
        scriptBoxes(c.answers);
        std::int32_t result = report(30204, nullptr);
        auto boxes = takeBoxes();
        CHECK(result == c.result, std::string(c.label) + ": returns " + std::to_string(result));
        CHECK(boxes.size() == c.boxes, std::string(c.label) + ": " + std::to_string(boxes.size()) + " boxes");
        bool identical = true;
        for (auto& box : boxes) identical = identical && box.text == boxes[0].text;
        CHECK(identical, std::string(c.label) + ": every box the same");
    }
}

// Here a service is given by its name's address. "_messageBox@12" must be shown with the system's
// box: takeBoxes sees it and the host counter stays 0. "_openLedger@8" must go to the host's box
// exactly once. Both return 1.
void reportByName(const Plugin& plugin) {
    auto report = reinterpret_cast<Report>(plugin.symbol("_reportMissingService@8"));
    // The counter is reset so that only this test's host boxes are counted.
    hostMessageBoxes = 0;
    scriptBoxes({IDIGNORE});
    std::int32_t result = report(reinterpret_cast<std::uintptr_t>("_messageBox@12"), nullptr);
    CHECK(result == 1 && takeBoxes().size() == 1 && hostMessageBoxes == 0,
          "_messageBox@12: the system's box, not the host's");

    result = report(reinterpret_cast<std::uintptr_t>("_openLedger@8"), nullptr);
    CHECK(result == 1 && takeBoxes().empty() && hostMessageBoxes == 1, "_openLedger@8: the host's box, once");
    // The host box gets its own caption bytes and style. These are compared as they stand.
    CHECK(lastHostBoxCaption == "Powa\xA7ny b\x92\x86" "d wtyczki" && lastHostBoxStyle == 0x700C0,
          "_openLedger@8: host box caption and style");
    CHECK(splitLines(lastHostBoxText).size() == 8 && splitLines(lastHostBoxText)[1] == "brak wpisu  _openLedger@8 ",
          "_openLedger@8: named in the text");
}

// runCatching passes one pointer, so the report and its module are packed together here.
struct NumberedReport {
    Report report;
    const char* module;
};

// The service is always 30204, given as a number, and the module comes from the packed argument.
void reportNumbered(void* p) {
    auto* numbered = static_cast<NumberedReport*>(p);
    numbered->report(30204, numbered->module);
}

// The whole message must fit 512 bytes including its terminator, so it can be at most 511
// characters. A path that does not fit is cut from the front and marked with "...", which keeps
// the program's name at its end.
void longTexts(const Plugin& plugin) {
    auto report = reinterpret_cast<Report>(plugin.symbol("_reportMissingService@8"));
    // The path is 3 + 390 + 12 = 405 bytes.
    std::string longModule = "C:\\" + std::string(390, 'm') + "\\VANTREO.EXE";
    // The name is 1 + 300 + 2 = 303 bytes.
    std::string longName = "_" + std::string(300, 'n') + "@4";
    scriptBoxes({IDABORT});
    report(reinterpret_cast<std::uintptr_t>("_messageBox@12"), longModule.c_str());
    auto boxes = takeBoxes();
    CHECK(boxes.size() == 1 && boxes[0].text.size() <= 511, "long module name: message within 512 bytes");
    if (!boxes.empty()) {
        std::string first = splitLines(boxes[0].text)[0];
        // The 13 bytes are "\VANTREO.EXE" plus the space that ends the line.
        CHECK(first.size() > 20 && first.compare(first.size() - 13, 13, "\\VANTREO.EXE ") == 0,
              "long module name: the program's name is kept");
        // "_messageBox@12" leaves the path 298 bytes: "..." and its last 295.
        CHECK(first == "W module  ..." + longModule.substr(longModule.size() - 295) + " ",
              "long module name: line 1 reads '" + first + "'");
    }
    // A short numbered service leaves the path its whole buffer: "..." and the
    // path's last 296 bytes fill it up to the terminator in its last byte.
    // A byte written past the buffer may wreck the report's frame: caught, it
    // fails this check instead of ending the program.
    scriptBoxes({IDABORT});
    NumberedReport numbered = {report, longModule.c_str()};
    std::uint32_t code = runCatching(reportNumbered, &numbered);
    boxes = takeBoxes();
    // The last 296 bytes of the 405-byte path start at offset 109.
    std::string wantFirst = "W module  ..." + longModule.substr(longModule.size() - 296) + " ";
    CHECK(code == 0 && boxes.size() == 1 && splitLines(boxes[0].text)[0] == wantFirst,
          "long module name, numbered service: line 1 ends with the 299 bytes that fit (exception " + hex(code) +
              (boxes.empty() ? std::string(")") : "), reads '" + splitLines(boxes[0].text)[0] + "'"));
    hostMessageBoxes = 0;
    // No answer is scripted here. Only the host's box is counted.
    report(reinterpret_cast<std::uintptr_t>(longName.c_str()), longModule.c_str());
    CHECK(hostMessageBoxes == 1 && lastHostBoxText.size() <= 511, "long service name: message within 512 bytes");
    auto lines = splitLines(lastHostBoxText);
    CHECK(lines.size() == 8 && lines[1] == "brak wpisu  " + longName.substr(0, 103) + " ",
          "long service name: cut to 103 bytes");
    // The 103 bytes of the name leave the path 209: "..." and its last 206.
    CHECK(!lines.empty() && lines[0] == "W module  ..." + longModule.substr(longModule.size() - 206) + " ",
          "long service name: line 1 reads '" + (lines.empty() ? std::string() : lines[0]) + "'");
    // Beside "_messageBox@12" the message leaves the path 298 bytes: a path of
    // exactly 298 is kept whole, one of 299 (whole in its buffer) keeps its
    // last 295. Every byte of the path differs from its neighbours.
    for (std::size_t length : {std::size_t{298}, std::size_t{299}}) {
        std::string module = "C:\\";
        // The path is filled with letters until it is length - 12 bytes long, and the 12-byte
        // suffix then makes exactly length. For 298, that is 3 + 283 letters + 12. The letters
        // cycle from a to z, so an off-by-one cut shows.
        for (std::size_t i = 0; module.size() < length - 12; ++i) module += static_cast<char>('a' + i % 26);
        module += "\\VANTREO.EXE";
        scriptBoxes({IDABORT});
        report(reinterpret_cast<std::uintptr_t>("_messageBox@12"), module.c_str());
        boxes = takeBoxes();
        // For 299, substr(4) keeps the last 295 bytes.
        std::string kept = length == 298 ? module : "..." + module.substr(length - 295);
        CHECK(boxes.size() == 1 && splitLines(boxes[0].text)[0] == "W module  " + kept + " ",
              "a path of " + std::to_string(length) + " bytes beside _messageBox@12: " +
                  (boxes.empty() ? std::string("no box") : "line 1 reads '" + splitLines(boxes[0].text)[0] + "'"));
    }
    // A path of 299 bytes fits its buffer whole; one of 300 keeps its last 296.
    for (std::size_t length : {std::size_t{299}, std::size_t{300}}) {
        // The path is 3 + (length - 15) + 12 = length bytes. For 300, that is 285 'b's.
        std::string module = "C:\\" + std::string(length - 15, 'b') + "\\VANTREO.EXE";
        scriptBoxes({IDABORT});
        NumberedReport atEdge = {report, module.c_str()};
        code = runCatching(reportNumbered, &atEdge);
        boxes = takeBoxes();
        // For 300, substr(4) keeps the last 296 bytes.
        std::string kept = length < 300 ? module : "..." + module.substr(length - 296);
        CHECK(code == 0 && boxes.size() == 1 && splitLines(boxes[0].text)[0] == "W module  " + kept + " ",
              "a path of " + std::to_string(length) + " bytes: exception " + hex(code) +
                  (boxes.empty() ? std::string() : ", line 1 reads '" + splitLines(boxes[0].text)[0] + "'"));
    }
}

// A host without convertText: its own report must not call through its slot.
void withoutConvertText(const Plugin& plugin) {
    // Calling buildStamp's entry while both it and convertText are withheld gives two reports, one
    // for each. Two Ignores are scripted, one for each box.
    offerStandardServices();
    testHost.withheld = {52158, 52006};
    plugin.setHostCallback();
    scriptBoxes({IDIGNORE, IDIGNORE});
    RegisterCall call = {};
    call.target = plugin.symbol("_serviceEntry52006");  // buildStamp(null)
    call.count = 1;
    callPatterned(&call);
    auto boxes = takeBoxes();
    CHECK(boxes.size() == 2, "without convertText: two reports, " + std::to_string(boxes.size()));
    if (boxes.size() != 2) return;
    CHECK(splitLines(boxes[0].text)[1] == "brak wpisu  52158 ", "without convertText: 52158 reported first");
    CHECK(splitLines(boxes[1].text)[1] == "brak wpisu  52006 ", "without convertText: then 52006");
    // Unconverted: the Mazovia bytes stay.
    CHECK(boxes[1].caption == "POWA\xA1NY B\x9C\x8F" "D WTYCZKI", "without convertText: caption as stored");
    // buildStamp takes one argument, so its stdcall null return must remove 4 bytes.
    CHECK(call.eax == 0 && call.espAfter == call.espBefore + 4, "without convertText: buildStamp answers 0");
}

struct PickCase {
    const char* label;
    std::uintptr_t service;  // a number, or a name's address
    int entry;               // nullReturns index; -1: null; -2: the x87 one
};

// For numbers, the expected entries follow the last two decimal digits: 30404 expects entry 1,
// 35656 entry 14, and 60, 76, 02 and 86 expect null. For names, they follow the digits after the
// last "@". The plug-in's own services have set entries; for example, 52005 expects entry 10,
// which removes 40 bytes. 4294967300 is 2^32 + 4: cut to 32 bits it would read as 4, but null is
// expected.
const PickCase pickCases[] = {
    {"ends in 99", 32699, 0},
    {"ends in 00", 32200, 0},
    {"ends in 04", 30404, 1},
    {"ends in 56", 35656, 14},
    {"ends in 60", 20860, -1},
    {"ends in 76", 37976, -1},
    {"ends in 02", 20002, -1},
    {"ends in 86", 20986, -1},
    {"the plug-in's startProcess (52005)", 52005, 10},
    {"the plug-in's messageBox (52028)", 52028, 3},
    {"the plug-in's runDialog (52026, caller removes)", 52026, 0},
    {"the plug-in's memRealloc (21286, caller removes)", 21286, 0},
    {"the plug-in's roundAmount (52179)", 52179, -2},
    {"the plug-in's hookContext (52267)", 52267, 0},
    {"name, 12 bytes", reinterpret_cast<std::uintptr_t>("_scanAll@12"), 3},
    {"name, 0 bytes", reinterpret_cast<std::uintptr_t>("_scanAll@0"), 0},
    {"name without @", reinterpret_cast<std::uintptr_t>("_scanAll"), 0},
    {"name ending in @", reinterpret_cast<std::uintptr_t>("_scanAll@"), 0},
    {"name, letter after @", reinterpret_cast<std::uintptr_t>("_scanAll@x8"), 0},
    {"name, 6 bytes", reinterpret_cast<std::uintptr_t>("_scanAll@6"), 1},
    {"name, 56 bytes", reinterpret_cast<std::uintptr_t>("_scanAll@56"), 14},
    {"name, 60 bytes", reinterpret_cast<std::uintptr_t>("_scanAll@60"), -1},
    {"name, two @", reinterpret_cast<std::uintptr_t>("_a@8@16"), 4},
    // Only the last "@" counts: digits after an earlier one are part of the name.
    {"name, two @, a letter after the last", reinterpret_cast<std::uintptr_t>("_a@8@x"), 0},
    {"name, two @, nothing after the last", reinterpret_cast<std::uintptr_t>("_a@8@"), 0},
    {"name, two @, a letter then digits after the last", reinterpret_cast<std::uintptr_t>("_a@12@x16"), 0},
    {"name, huge count", reinterpret_cast<std::uintptr_t>("_scanAll@4294967300"), -1},
};

}  // namespace

// withoutConvertText gets a fresh load, because the first load has already bound convertText, and
// a bound slot is not asked for again.
void runReportTests() {
    {
        Plugin plugin = loadPlugin();
        roundAmountReport(plugin);
        reportAnswers(plugin);
        reportByName(plugin);
        longTexts(plugin);
        unloadPlugin(plugin);
    }
    {
        Plugin plugin = loadPlugin();
        withoutConvertText(plugin);
        unloadPlugin(plugin);
    }
}

// Each service is checked against the entry it must pick. Then each entry k is called with k
// arguments and must return 0, keep the registers, and remove 4k bytes.
void runNullReturnTests() {
    Plugin plugin = loadPlugin();
    auto pick = reinterpret_cast<Pick>(plugin.symbol("_pickNullReturn@8"));
    auto* entries = static_cast<void* const*>(plugin.symbol("_nullReturns"));
    void* doubleEntry = plugin.symbol("_nullReturnDouble12");
    for (const PickCase& c : pickCases) {
        // The slot starts at 1, so a pick that writes nothing fails even when null is expected.
        void* slot = reinterpret_cast<void*>(1);
        pick(c.service, &slot);
        // Entry -2 means the x87 entry, and -1 means null.
        void* want = c.entry >= 0 ? entries[c.entry] : c.entry == -2 ? doubleEntry : nullptr;
        CHECK(slot == want, std::string(c.label) + ": picked " + hex(reinterpret_cast<std::uintptr_t>(slot)));
    }
    // Each entry returns 0 and removes 4k bytes.
    for (int k = 0; k < nullReturnCount; ++k) {
        RegisterCall call = {};
        call.target = entries[k];
        call.count = static_cast<std::uint32_t>(k);
        callPatterned(&call);
        CHECK(call.eax == 0 && call.espAfter == call.espBefore + 4 * k && *clobbered(call) == 0,
              "nullReturns[" + std::to_string(k) + "] returns 0 and removes " + std::to_string(4 * k) + " bytes");
    }
    unloadPlugin(plugin);
}

// How the compiler calls a service, from its declaration: the argument
// bytes, who removes them, and whether the answer comes on the x87 stack.
template <class R, class... A>
constexpr ServiceCall callOf(std::uint16_t number, R(HOST_STDCALL*)(A...)) {
    // Each argument's size is rounded up to a multiple of 4. For example, (double, int) gives 8 +
    // 4 = 12 bytes. answersDouble is set only when the return type is exactly double.
    return {number, static_cast<std::uint8_t>((0u + ... + ((sizeof(A) + 3) / 4 * 4))), false,
            std::is_same_v<R, double>};
}
template <class R, class... A>
constexpr ServiceCall callOf(std::uint16_t number, R(HOST_CDECL*)(A...), int = 0) {
    // This is the cdecl form: the same byte count, with callerRemoves set.
    return {number, static_cast<std::uint8_t>((0u + ... + ((sizeof(A) + 3) / 4 * 4))), true,
            std::is_same_v<R, double>};
}

// The null returns' table of calls against the declarations the plug-in's
// calls are compiled from: the table alone could be wrong with its test.
void checkServiceCallsAgainstDeclarations() {
    // Each service the plug-in calls is listed here with the declaration its calls are compiled
    // from.
    constexpr ServiceCall declared[] = {
        callOf(52005, &startProcess), callOf(52006, &buildStamp), callOf(52026, &runDialog),
        callOf(52028, &messageBox), callOf(52030, &showError), callOf(52034, &setBusy),
        callOf(52040, &listSelection), callOf(52128, &showDocument), callOf(52158, &convertText),
        callOf(52161, &copyField), callOf(52179, &roundAmount), callOf(52249, &setEventHook),
        callOf(52256, &openTable), callOf(52267, &hookContext), callOf(52278, &scanBegin),
        callOf(52279, &scanNext), callOf(52281, &scanEnd), callOf(52311, &makeDataFileName),
        callOf(21286, &memRealloc), callOf(21287, &memFree), callOf(30204, &todayDate),
        callOf(30908, &compareDates), callOf(31708, &addDays), callOf(32008, &formatDate),
        callOf(32300, &getStateFlags), callOf(32408, &setStateFlags),
    };
    // An entry added to servicesCalled without a declaration here makes the two sizes differ.
    CHECK(std::size(declared) == std::size(servicesCalled), "as many calls as declarations");
    for (const ServiceCall& d : declared) {
        const ServiceCall* known = nullptr;
        // If a number appears twice, the last match is the one compared.
        for (const ServiceCall& call : servicesCalled)
            if (call.number == d.number) known = &call;
        CHECK(known && known->argumentBytes == d.argumentBytes && known->callerRemoves == d.callerRemoves &&
                  known->answersDouble == d.answersDouble,
              "the call of " + std::to_string(d.number) + " as declared");
    }
}

void runWithheldServiceTests() {
    checkServiceCallsAgainstDeclarations();
    // convertText first: once bound, a slot is never asked for again.
    std::vector<ServiceCall> order(std::begin(servicesCalled), std::end(servicesCalled));
    // If 52158 is not present, the order stays as it is.
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].number == 52158) std::swap(order[0], order[i]);

    // One load serves every service. Each service is withheld only during its own first call, and
    // services already bound stay bound.
    Plugin plugin = loadPlugin();
    offerStandardServices();
    plugin.setHostCallback();
    for (const ServiceCall& service : order) {
        std::string label = "withheld " + std::to_string(service.number);
        testHost.withheld = {service.number};
        scriptBoxes({IDIGNORE});
        char entryName[32];
        std::snprintf(entryName, sizeof entryName, "_serviceEntry%u", service.number);
        RegisterCall call = {};
        call.target = plugin.symbol(entryName);
        call.count = service.argumentBytes / 4u;
        // Only call.count slots are filled. A cdecl service must leave them on the stack for the
        // caller to remove.
        for (std::uint32_t a = 0; a < call.count; ++a) call.args[a] = 0xA0000000u + a;
        call.popDouble = service.answersDouble;
        callPatterned(&call);
        auto boxes = takeBoxes();
        // A stdcall null return removes argumentBytes. A cdecl one removes nothing, so esp must
        // come back unchanged.
        std::uint32_t removed = service.callerRemoves ? 0 : service.argumentBytes;
        CHECK(boxes.size() == 1 && splitLines(boxes[0].text).size() > 1 &&
                  splitLines(boxes[0].text)[1] == "brak wpisu  " + std::to_string(service.number) + " ",
              label + ": reported once");
        CHECK(call.eax == 0, label + ": answers 0");
        CHECK(call.espAfter == call.espBefore + removed, label + ": removes " + std::to_string(removed) + " bytes");
        CHECK(*clobbered(call) == 0, label + ": changed " + clobbered(call));
        CHECK(fpuDepthChange(call) == 0 && (!service.answersDouble || call.resultDouble == 0.0),
              label + ": x87 stack balanced");
        // The second call goes straight to the null return.
        callPatterned(&call);
        CHECK(takeBoxes().empty() && call.espAfter == call.espBefore + removed, label + ": second call silent");
    }
    unloadPlugin(plugin);
}

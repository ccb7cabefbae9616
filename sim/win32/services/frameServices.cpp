// Services of the plug-in frame: build stamps and the error box.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/core/codepage.h"
#include "sim/core/stamp.h"
#include "sim/win32/host/console.h"
#include "sim/win32/host/registry.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"
#include "sim/win32/services/serviceTables.h"

namespace {

// The host's own date; any date after the plug-in's requirement.
std::uint32_t hostStamp() {
    // Parsed once, on first use, and kept; it applies only when the session's options give no
    // stamp.
    static const std::uint32_t defaultHostStamp = *sim::buildStampOf("Oct 17 2011");
    return session().options.hostStamp.value_or(defaultHostStamp);
}

// A null text answers the host's own stamp; any other text is read as a date, and unreadable text
// is complained about and answers 0.
extern "C" std::uint32_t __stdcall simBuildStamp(const char* text) {
    std::uint32_t stamp = hostStamp();
    if (text) {
        auto s = sim::buildStampOf(text);
        if (!s) complain("buildStamp: cannot read the date text %s", quoted(text).c_str());
        stamp = s.value_or(0);
    }
    serviceLine("buildStamp(%s) -> %u", quoted(text).c_str(), stamp);
    return stamp;
}

// A null text prints an empty body; the text goes from Mazovia to UTF-8 before standard error.
extern "C" void __stdcall simShowError(const char* text) {
    serviceLine("showError(%s)", quoted(text).c_str());
    writeErr("[error]\n" + sim::mazoviaToUtf8(text ? text : "") + "\n");
}

// In each decorated name, @N is the argument bytes the stdcall callee pops: 4 for one pointer.
const ServiceDef frameTable[] = {
    {52006, "_buildStamp@4", reinterpret_cast<void*>(&simBuildStamp)},
    {52030, "_showError@4", reinterpret_cast<void*>(&simShowError)},
};
SERVICE_TABLE_ROWS(frameTable);

}  // namespace

std::span<const ServiceDef> frameServices() { return frameTable; }

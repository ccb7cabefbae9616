// The host's message box. With a terminal the front end draws it; without
// one it is printed on standard error and the plug-in's question is answered
// as --answer says.
#include <cstdint>
#include <string>

#include "sim/core/codepage.h"
#include "sim/win32/frontEnd/interactive.h"
#include "sim/win32/host/console.h"
#include "sim/win32/host/pluginCall.h"
#include "sim/win32/host/registry.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"
#include "sim/win32/services/serviceTables.h"

namespace {

extern "C" std::int32_t __stdcall simMessageBox(const char* caption, const char* text, std::uint32_t style) {
    Session& s = session();
    std::int32_t answer;
    if (style == questionStyle) s.questionAsked = true;
    else if (s.dialogRan) s.messageInDialog = sim::mazoviaToUtf8(text ? text : "");
    if (s.options.mode == RunMode::Interactive) {
        answer = interactiveMessageBox(caption, text, style);
    } else {
        writeErr("[message] " + sim::mazoviaToUtf8(caption ? caption : "") + "\n" +
                 sim::mazoviaToUtf8(text ? text : "") + "\n");
        answer = style == questionStyle && !s.options.answerYes ? answerNoCode : answerYesCode;
    }
    serviceLine("messageBox(%s, %s, 0x%X) -> 0x%04X", quoted(caption).c_str(), quoted(text).c_str(), style,
                static_cast<unsigned>(answer));
    // Only the low half is defined.
    return static_cast<std::int32_t>(0x7E7E0000u | static_cast<std::uint16_t>(answer));
}

const ServiceDef messageBoxTable[] = {
    {52028, "_messageBox@12", reinterpret_cast<void*>(&simMessageBox)},
};
SERVICE_TABLE_ROWS(messageBoxTable);

}  // namespace

std::span<const ServiceDef> messageBoxServices() { return messageBoxTable; }

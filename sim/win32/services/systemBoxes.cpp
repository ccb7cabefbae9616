// The stand-in for MessageBoxA, and the patch that sends the plug-in's boxes to it.
#include "sim/win32/services/systemBoxes.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sim/core/codepage.h"
#include "sim/win32/frontEnd/frontEnd.h"
#include "sim/win32/frontEnd/interactive.h"
#include "sim/win32/host/console.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"

namespace {

int WINAPI boxStandIn(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    writeErr("[box] " + sim::windows1250ToUtf8(caption ? caption : "") + "\n" +
             sim::windows1250ToUtf8(text ? text : "") + "\n");
    int answer;
    flushOutput();  // the box may wait for a user: what came before it is out first
    Session& s = session();
    if (!s.options.boxesScripted) {  // the platform's own box, reached past the patched entry
        answer = MessageBoxExA(owner, text, caption, style, 0);
        // A box that could not be shown answers 0 (Windows) or -1 (Wine's dialog failing).
        if (answer <= 0 && frontEndInteractive()) answer = interactiveSystemBox(caption, text, style);
    } else
        answer = s.nextBoxAnswer < s.options.boxAnswers.size() ? s.options.boxAnswers[s.nextBoxAnswer++] : IDABORT;
    // The box's texts are in Windows-1250 (the report converted them for it).
    transcript("box MessageBoxA(%s, %s, 0x%X) -> %d", quoted(caption, sim::windows1250ToUnicode).c_str(),
               quoted(text, sim::windows1250ToUnicode).c_str(), style, answer);
    return answer;
}

// jmp rel32 over the start of MessageBoxA.
struct __attribute__((packed)) JumpRel32 {
    std::uint8_t opcode;  // 0xE9
    std::int32_t offset;  // from the end of the instruction
};

}  // namespace

bool sendBoxesToStandIn(std::string& error) {
    HMODULE user32 = LoadLibraryA("user32.dll");
    auto* target = user32 ? reinterpret_cast<std::uint8_t*>(GetProcAddress(user32, "MessageBoxA")) : nullptr;
    if (!target) {
        error = "cannot find USER32's MessageBoxA";
        return false;
    }
    JumpRel32 jump = {0xE9, static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(&boxStandIn) -
                                                      reinterpret_cast<std::uintptr_t>(target) -
                                                      sizeof(JumpRel32))};
    DWORD protection;
    if (!VirtualProtect(target, sizeof jump, PAGE_EXECUTE_READWRITE, &protection)) {
        error = "cannot patch USER32's MessageBoxA";
        return false;
    }
    std::memcpy(target, &jump, sizeof jump);
    VirtualProtect(target, sizeof jump, protection, &protection);
    FlushInstructionCache(GetCurrentProcess(), target, sizeof jump);
    return true;
}

// Loading the plug-in, its entry calls with the host's name buffers, and its version (plugin.h).
#include "sim/win32/host/plugin.h"

#include <windows.h>

#include <cstring>

#include "sim/win32/host/console.h"
#include "sim/win32/host/exitStatus.h"
#include "sim/win32/host/files.h"
#include "sim/win32/host/pluginCall.h"
#include "sim/win32/host/registry.h"
#include "sim/win32/host/session.h"
#include "sim/win32/host/transcript.h"
#include "sim/win32/host/verifier.h"

namespace {

// The name buffer of a load or unload call, filled with 0xCC: 64 bytes of
// the host's own, or under --verify exactly the 17 bytes a plug-in is
// promised ("'Dorvantelisken'" and its terminator), ending at an
// inaccessible page and freed once the call is over.
class NameBuffer {
public:
    // If the verified piece cannot be had, the 64-byte array is used with a complaint; either
    // buffer is then filled with 0xCC, which unloadCall checks afterwards.
    explicit NameBuffer(const char* what) {
        if (verifying()) {
            verified_ = static_cast<char*>(verifiedPiece(promisedBytes, what));
            if (!verified_) complain("--verify: no memory for %s; the host's own is used", what);
        }
        std::memset(data(), 0xCC, size());
    }
    // Only the verified piece is freed; own_ lives inside the object.
    ~NameBuffer() {
        if (verified_) freeVerifiedPiece(verified_);
    }
    // A copy would free the same verified piece twice.
    NameBuffer(const NameBuffer&) = delete;
    NameBuffer& operator=(const NameBuffer&) = delete;
    // data and size always describe the same buffer: 17 bytes when verified, otherwise 64.
    char* data() { return verified_ ? verified_ : own_; }
    std::size_t size() const { return verified_ ? promisedBytes : sizeof own_; }

private:
    static constexpr std::size_t promisedBytes = 17;
    char own_[64];
    char* verified_ = nullptr;
};

}  // namespace

// Checking attributes first gives a missing file or a folder its own message instead of
// LoadLibraryW's.
bool loadPlugin(std::string& error) {
    Session& s = session();
    std::string shown = shownPath(s.pluginPath);
    std::wstring path = openablePath(s.pluginPath);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot load the plug-in " + shown + ": " +
                (attributes == INVALID_FILE_ATTRIBUTES ? systemErrorText(GetLastError()) : "it is a folder");
        return false;
    }
    // On success s.plugin stays set until unload or freeAfterFault frees it.
    s.plugin = LoadLibraryW(path.c_str());
    if (!s.plugin) {
        error = "cannot load the plug-in " + shown + ": " + systemErrorText(GetLastError());
        return false;
    }
    // The entry is found by ordinal, not by name; on failure the module is freed and s.plugin
    // cleared, so no later call sees a half-loaded plug-in.
    s.entry = reinterpret_cast<PluginEntry>(reinterpret_cast<void*>(GetProcAddress(s.plugin, MAKEINTRESOURCEA(30001))));
    if (!s.entry) {
        error = "cannot load the plug-in " + shown + ": it has no export with ordinal 30001";
        FreeLibrary(s.plugin);
        s.plugin = nullptr;
        return false;
    }
    return true;
}

// The buffer is made even without a name and freed on return; the plug-in then gets null.
std::int32_t loadCall(bool withName) {
    std::int32_t result = 0;
    NameBuffer name("the display name buffer");
    char* nameBuffer = withName ? name.data() : nullptr;
    transcript("load pluginEntry(callback, %s)", nameBuffer ? "name buffer" : "null");
    PluginEntry entry = session().entry;
    // When callPlugin throws SessionEnd, the transcript lines below are skipped and the buffer's
    // destructor still runs.
    callPlugin("the load call", [&] { result = entry(&hostCallback, nameBuffer); });
    transcript("load -> %d", result);
    if (nameBuffer) {
        // At most size() - 1 bytes are read, so a name with no terminator stops there: 16
        // characters under --verify, 63 otherwise.
        std::string text(nameBuffer, strnlen(nameBuffer, name.size() - 1));
        transcript("name %s", quoted(text.c_str()).c_str());
    }
    return result;
}

void unloadCall() {
    std::int32_t result = 0;
    transcript("unload pluginEntry(null, name buffer)");
    NameBuffer buffer("the unload call's name buffer");
    PluginEntry entry = session().entry;
    callPlugin("the unload call", [&] { result = entry(nullptr, buffer.data()); });
    transcript("unload -> %d", result);
    bool untouched = true;
    // Every byte is compared with the fill; a changed byte is only noted in the transcript, not
    // counted as a fault.
    for (std::size_t i = 0; i < buffer.size(); ++i) untouched = untouched && buffer.data()[i] == static_cast<char>(0xCC);
    if (!untouched) transcript("unload wrote into the name buffer");
}

void unload() {
    unloadCall();
    // The unload call must come first, while the module's code is still mapped.
    FreeLibrary(session().plugin);
    session().plugin = nullptr;
    transcript("freed");
}

// The plug-in is not called again, not even to unload.
void freeAfterFault() {
    FreeLibrary(session().plugin);
    session().plugin = nullptr;
    transcript("freed after a fault");
}

// The simulator's line is written even when the plug-in's version cannot be read.
int printVersion(const std::string& plugin) {
    writeOut("vantreo-sim " KORV_VERSION "\n");
    std::wstring path = openablePath(plugin);
    DWORD ignored = 0;
    // The version resource is read from the file without loading or running the module; a size of
    // 0 means it could not be read.
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::string data(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        DWORD error = GetLastError();
        complain("cannot read the version of the plug-in %s: %s", shownPath(plugin).c_str(),
                 error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_RESOURCE_DATA_NOT_FOUND
                     ? "it has no version resource"
                     : systemErrorText(error).c_str());
        return exitNotLoadable;
    }
    // The version prints as three parts, the low word of dwFileVersionLS being left out: MS
    // 0x00020005 and LS 0x00010000 give "2.5.1".
    writeOut(formatted("korvandilek.dll %lu.%lu.%lu (%s)\n", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                       static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                       static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)), shownPath(plugin).c_str()));
    return exitOk;
}

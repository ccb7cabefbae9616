// Names opened as the user gave them, whatever Wine's code page and device names (files.h).
#include "sim/win32/host/files.h"

#include <cstring>
#include <vector>

// Asks MultiByteToWideChar for the length first (no buffer), then converts into a string of
// exactly that length; the byte count is passed explicitly, so no terminating null is counted or
// stored. When the call returns 0, as it does for empty text, the result is empty.
std::wstring widened(std::string_view utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// Converts the same way in the other direction: a length query, then the conversion into a string
// of that size. A result of 0 gives an empty string.
std::string narrowed(std::wstring_view wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The first call returns the size including the terminating null, and the second returns the
// length without it, so the resize drops the null's slot: for C:\w, 5 and then 4.
std::wstring currentFolder() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    folder.resize(GetCurrentDirectoryW(n, folder.data()));
    return folder;
}

// A relative name Windows cannot spell (" * ? < > | or a control
// character, or a colon that names no drive: a:b.json) is a Linux name in
// the current folder, opened as Wine's \\?\unix path of it.
bool linuxOnlyName(const std::wstring& name) {
    // A name that starts with a separator is rooted, so it is never taken for a Linux name.
    if (name.empty() || isSeparator(name[0])) return false;
    for (wchar_t c : name)
        if (c < 0x20 || c == L'"' || c == L'*' || c == L'?' || c == L'<' || c == L'>' || c == L'|') return true;
    // A colon anywhere but second cannot follow a drive letter. At second place it is a drive only
    // if that root exists: a:b.json with no A: drive gives DRIVE_NO_ROOT_DIR, so it is a Linux
    // name.
    auto colon = name.find(L':');
    if (colon == std::wstring::npos) return false;
    if (colon != 1) return true;
    std::wstring root = name.substr(0, 2) + L"\\";
    return GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR;
}

std::wstring unixPathInCurrentFolder(const std::wstring& name) {
    using UnixFileName = char*(__cdecl*)(const wchar_t*);
    auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* folder = unixFileName ? unixFileName(currentFolder().c_str()) : nullptr;
    if (!folder) return name;
    std::wstring path = L"\\\\?\\unix" + widened(folder) + L"/" + name;
    HeapFree(GetProcessHeap(), 0, folder);
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    return path;
}

}  // namespace

// The Linux-name test comes first, so that a:b.json is not read below as a name relative to drive
// A.
std::wstring openablePath(const std::string& utf8) {
    std::wstring name = widened(utf8);
    if (linuxOnlyName(name)) return unixPathInCurrentFolder(name);
    // Already a path the system takes as it is: \\?\..., \\.\...
    if (name.size() >= 4 && isSeparator(name[0]) && isSeparator(name[1]) && (name[2] == L'?' || name[2] == L'.') &&
        isSeparator(name[3])) {
        for (wchar_t& c : name) c = c == L'/' ? L'\\' : c;
        return name;
    }
    std::wstring root, rest;
    // \\server\share\x becomes \\?\UNC\server\share\x, and the share path is resolved like any
    // other.
    if (name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1])) {
        root = L"\\\\?\\UNC\\";  // \\server\share\...
        rest = name.substr(2);
    } else if (name.size() >= 3 && name[1] == L':' && isSeparator(name[2])) {
        root = L"\\\\?\\" + name.substr(0, 2) + L"\\";
        rest = name.substr(3);
    } else {
        std::wstring here = currentFolder();
        // A drive-relative name such as D:x is resolved by the system against that drive's own
        // folder. The result is drive-absolute, so the recursive call takes the drive branch. A
        // result of 0, or one that does not fit 32768 characters, leaves the name as given.
        if (name.size() >= 2 && name[1] == L':') {  // a drive's own current folder: rare, left to the system
            std::vector<wchar_t> full(32768);
            DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
            if (n == 0 || n >= full.size()) return name;
            return openablePath(narrowed(std::wstring_view(full.data(), n)));
        }
        if (!name.empty() && isSeparator(name[0])) {  // the current drive's root
            // A name rooted on no drive takes the drive from the first two characters of the
            // current folder.
            root = L"\\\\?\\" + here.substr(0, 2) + L"\\";
            rest = name.substr(1);
        } else {
            root = L"\\\\?\\" + here.substr(0, 2) + L"\\";
            // The current folder without its drive root, then the name: with here C:\w, the name
            // a\..\b gives the rest w\a\..\b and the path \\?\C:\w\b.
            rest = here.substr(here.size() >= 3 ? 3 : here.size()) + L"\\" + name;
        }
    }
    std::vector<std::wstring> parts;
    std::wstring part;
    // ".." drops the last part kept, and at the root it drops nothing. "." and the empty parts
    // that doubled or trailing separators leave are skipped.
    auto take = [&] {
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (wchar_t c : rest) {
        if (isSeparator(c)) take();
        else part += c;
    }
    take();
    // Parts are joined by single backslashes with no trailing one; with no parts left the result
    // is the root alone.
    std::wstring path = root;
    for (std::size_t i = 0; i < parts.size(); ++i) path += (i ? L"\\" : L"") + parts[i];
    return path;
}

// Common codes get short fixed words with no number: 5 gives "permission denied". Any other code
// takes the system's message, with trailing newlines, spaces and periods trimmed, then " (error
// N)". A code with no message gives "system error (error N)".
std::string systemErrorText(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return "no such file";
        case ERROR_ACCESS_DENIED: return "permission denied";
        case ERROR_SHARING_VIOLATION: return "in use by another program";
        case ERROR_INVALID_NAME: return "not a valid file name";
        case ERROR_MOD_NOT_FOUND: return "a DLL it needs cannot be found";
        case ERROR_BAD_EXE_FORMAT: return "not a 32-bit Windows DLL";
        case ERROR_DLL_INIT_FAILED: return "its library entry reported failure";
        case ERROR_PROC_NOT_FOUND: return "a function it imports is missing from a DLL";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "no space left on the device";
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED: return "broken pipe (nothing reads it)";
        case ERROR_INVALID_HANDLE: return "it is closed";
    }
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = n ? narrowed(std::wstring_view(text, n)) : std::string();
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    return (words.empty() ? std::string("system error") : words) + " (error " + std::to_string(code) + ")";
}

namespace {

// A disk file's size is reserved first so that the text is not regrown as it is read. Reads go in
// 64 KiB pieces until a read returns nothing. A broken pipe or end of file counts as the end of
// the stream, not as a failure.
bool readAll(HANDLE h, std::string& text, std::string& why) {
    text.clear();
    LARGE_INTEGER size;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size)) text.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return true;
            why = systemErrorText(error);
            return false;
        }
        if (got == 0) return true;
        text.append(buffer, got);
    }
}

// A plain file opened by its full path, or INVALID_HANDLE_VALUE and why not.
// Only files: a device or a pipe may never end, and what is written to a
// device reached this way goes to Wine's server, not here.
HANDLE openFile(const std::string& name, DWORD access, DWORD share, DWORD creation, std::string& why) {
    std::wstring path = openablePath(name);
    // The folder test comes before opening so that a folder is named as one. A name that does not
    // exist passes this test, and CreateFileW then gives the reason.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "it is a folder";
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = systemErrorText(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    // The type is checked after opening because a full path can still reach a device. The handle
    // is closed before refusing.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        why = "it is a device, not a file";
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

}  // namespace

bool namesStandardInput(const std::string& name) {
    std::string n = name;
    // Backslashes become slashes and a Z: prefix is dropped, so Z:\dev\stdin matches /dev/stdin. A
    // bare "Z:" keeps its two characters.
    for (char& c : n) c = c == '\\' ? '/' : c;
    if (n.size() > 2 && (n[0] == 'Z' || n[0] == 'z') && n[1] == ':') n = n.substr(2);
    return n == "-" || n == "/dev/stdin" || n == "/dev/fd/0" || n == "/proc/self/fd/0";
}

namespace {

// /dev/fd/N, /proc/self/fd/N: a descriptor of ./run's shell, which Wine's
// server would take for one of its own.
bool namesDescriptor(const std::string& name) {
    std::string n = name;
    for (char& c : n) c = c == '\\' ? '/' : c;
    if (n.size() > 2 && (n[0] == 'Z' || n[0] == 'z') && n[1] == ':') n = n.substr(2);
    // rfind from position 0 tests for a prefix only. /dev/fd/0 never gets this far, because the
    // standard-input test runs first.
    return n.rfind("/dev/fd/", 0) == 0 || n.rfind("/proc/self/fd/", 0) == 0;
}

}  // namespace

bool readWholeFile(const std::string& name, std::string& text, std::string& why) {
    if (namesStandardInput(name)) {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode;
        if (!in || in == INVALID_HANDLE_VALUE) {
            why = "there is no standard input";
            return false;
        }
        // A console as standard input is refused rather than read, since the read would wait for
        // typing.
        if (GetConsoleMode(in, &mode)) {
            why = "standard input is the terminal (pipe the file in: ... < FILE)";
            return false;
        }
        return readAll(in, text, why);
    }
    if (namesDescriptor(name)) {
        why = "a stream by its descriptor reaches the simulator only on ./run's command line";
        return false;
    }
    // Sharing read and write lets other programs keep the file open, even for writing, while it is
    // read.
    HANDLE h = openFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, why);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool read = readAll(h, text, why);
    CloseHandle(h);
    return read;
}

HANDLE openForWriting(const std::string& name, std::string& why) {
    // CREATE_ALWAYS makes the file or empties it; other programs may read it, but not write it,
    // while it is open.
    return openFile(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, why);
}

bool writeAll(HANDLE h, std::string_view bytes, std::string& why) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // At most 1 MiB per write, so each piece fits a DWORD: 2.5 MiB goes as 1, 1 and 0.5 MiB.
        DWORD chunk = bytes.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) {
            why = systemErrorText(GetLastError());
            return false;
        }
        // A write that succeeds with nothing written would loop forever, so it ends the write with
        // a reason.
        if (written == 0) {
            why = "nothing more could be written";
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

FileIdentity fileIdentity(const std::string& name) {
    FileIdentity id;
    HANDLE h = INVALID_HANDLE_VALUE;
    bool own = false;
    if (namesStandardInput(name)) {
        h = GetStdHandle(STD_INPUT_HANDLE);
    } else {
        id.path = openablePath(name);
        // Access 0 with backup semantics opens a file or a folder without asking for read rights,
        // only to learn its identity.
        h = CreateFileW(id.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        own = true;
    }
    // Wine answers GetFileInformationByHandle for standard input with an
    // error, FileIdInfo with the file's index and no volume.
    FILE_ID_INFO info;
    // Only a disk file is asked. Anything else, and a name that could not be opened, leaves known
    // false, so only the path can match.
    if (h && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
        GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
        id.known = true;
        id.volume = info.VolumeSerialNumber;
        id.index = info.FileId;
    }
    // Standard input's handle belongs to the process and is never closed here.
    if (own && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    // Either is enough: a name that differs only in case is one file to Windows.
    // A volume not known matches any: refusing a run is safe, losing a file is not.
    if (a.known && b.known && (a.volume == b.volume || !a.volume || !b.volume) &&
        std::memcmp(&a.index, &b.index, sizeof a.index) == 0)
        return true;
    // TRUE makes the ordinal comparison ignore case, so C:\A.json and c:\a.JSON are one file.
    return !a.path.empty() && !b.path.empty() &&
           CompareStringOrdinal(a.path.c_str(), static_cast<int>(a.path.size()), b.path.c_str(),
                                static_cast<int>(b.path.size()), TRUE) == CSTR_EQUAL;
}

std::string shownPath(const std::string& name) {
    // A size query returns the size with its null, and 0 when the variable is not set; the second
    // call returns the length without it, so the resize drops the null.
    DWORD n = GetEnvironmentVariableW(L"KORV_SHOWN_PATHS", nullptr, 0);
    if (n == 0) return name;
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(L"KORV_SHOWN_PATHS", value.data(), n));
    std::string lines = narrowed(value);
    std::vector<std::string> items;
    std::string item;
    for (char c : lines) {
        if (c == '\n') {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The text after the last newline is one more item, possibly empty. Items pair as copy then
    // original: "t1\nledger.json" makes shownPath("t1") give ledger.json. An odd last item has no
    // pair and is ignored.
    items.push_back(item);
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        if (items[i] == name) return items[i + 1];
    return name;
}

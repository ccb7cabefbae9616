// The C library functions that the toolchain's static formatter, the
// computation and the missing-service report call. Built with -ffreestanding
// and -fno-builtin (cmake/cross.cmake) so that the compiler does not turn
// these loops back into calls of the functions they implement.
#include <windows.h>

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

int errnoCell;

}  // namespace

extern "C" {

int* _errno() { return &errnoCell; }

void* memcpy(void* destination, const void* source, std::size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    while (count--) *d++ = *s++;
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    if (d < s) {
        while (count--) *d++ = *s++;
    } else {
        while (count--) d[count] = s[count];
    }
    return destination;
}

void* memset(void* destination, int value, std::size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    while (count--) *d++ = static_cast<unsigned char>(value);
    return destination;
}

int memcmp(const void* a, const void* b, std::size_t count) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (; count; --count, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

std::size_t strlen(const char* text) {
    const char* end = text;
    while (*end) ++end;
    return static_cast<std::size_t>(end - text);
}

std::size_t strnlen(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length]) ++length;
    return length;
}

int strcmp(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

char* strcpy(char* destination, const char* source) {
    char* d = destination;
    while ((*d++ = *source++)) {
    }
    return destination;
}

std::size_t wcslen(const wchar_t* text) {
    const wchar_t* end = text;
    while (*end) ++end;
    return static_cast<std::size_t>(end - text);
}

char* strerror(int) { return const_cast<char*>("error"); }

struct lconv* localeconv() {
    static char point[] = ".";
    static char empty[] = "";
    static struct lconv c = {};
    c.decimal_point = point;
    c.thousands_sep = empty;
    c.grouping = empty;
    return &c;
}

// The plug-in formats single-byte texts only: one byte is one character.
std::size_t mbrtowc(wchar_t* wide, const char* text, std::size_t count, mbstate_t*) {
    if (!text) return 0;
    if (!count) return static_cast<std::size_t>(-2);
    if (wide) *wide = static_cast<unsigned char>(*text);
    return *text ? 1 : 0;
}

std::size_t wcrtomb(char* text, wchar_t wide, mbstate_t*) {
    if (!text) return 1;
    if (wide > 0xFF) {
        errnoCell = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    *text = static_cast<char>(wide);
    return 1;
}

// The formatter's stream output is never used: the plug-in prints nothing.
int fputc(int character, FILE*) { return character; }

void abort() { RaiseException(0xE04B0001u, EXCEPTION_NONCONTINUABLE, 0, nullptr); for (;;) {} }

}  // extern "C"

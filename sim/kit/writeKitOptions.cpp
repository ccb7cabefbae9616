// Writes what ./run must know of the simulator's options (kitOptionsText):
// which values name files and which options leave no interactive host. A
// native program the cross build runs, so that the kit's scripts read the
// option table's own column instead of a list of their own.
//     writeKitOptions FILE
#include <cstdio>
#include <string>

#include "sim/win32/host/options.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: writeKitOptions FILE\n", stderr);
        return 2;
    }
    std::string text = kitOptionsText(optionTable());
    std::FILE* out = std::fopen(argv[1], "wb");
    bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out && std::fclose(out) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "writeKitOptions: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}

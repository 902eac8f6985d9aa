// Writes the console's modes and output code page to a file, after an
// optional wait: run before, during and after the game in the same console.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/terminal/console_modes_windows.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 2) ::Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    const gourdfray::ConsoleModes m = gourdfray::consoleModesNow();
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fprintf(f, "input=%lu output=%lu codepage=%u\n", static_cast<unsigned long>(m.input),
                 static_cast<unsigned long>(m.output), m.outputCodePage);
    return std::fclose(f) == 0 ? 0 : 1;
}

// gourdfray: reads the command line and starts the front end it asks for.
#include <unistd.h>

#include <iostream>

#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "platform/options.h"

namespace {

using namespace gourdfray;

// The game in the terminal it was started from.
int playInTerminal(const Options&) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::cerr << "gourdfray needs a terminal; see --help for --headless\n";
        return exitStatusBadInput;
    }
    std::cerr << "gourdfray: this build plays only headless; see --help for --headless\n";
    return exitStatusBadInput;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<Options> options = parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "gourdfray: " << error << "\n";
        return exitStatusBadInput;
    }
    if (options->help) {
        std::cout << helpText();
        return exitStatusEnded;
    }
    if (options->version) {
        std::cout << "gourdfray " GOURDFRAY_VERSION "\n";
        return exitStatusEnded;
    }
    try {
        if (options->headless) return runHeadless(*options);
        return playInTerminal(*options);
    } catch (const std::exception& e) {
        std::cerr << "gourdfray: " << e.what() << "\n";
        return exitStatusFault;
    }
}

// gourdfray: reads the command line and starts the front end it asks for.
#include <iostream>

#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "platform/options.h"
#include "platform/terminal/terminal.h"

using namespace gourdfray;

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
        return runTerminal(*options);
    } catch (const std::exception& e) {
        std::cerr << "gourdfray: " << e.what() << "\n";
        return exitStatusFault;
    }
}

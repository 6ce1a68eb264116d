#include "app/command_line.h"
#include "app/firmware_app.h"

int main(int argc, char** argv) {
    // With arguments: the command line, which never starts the UI toolkit.
    if (argc > 1) return CommandLine::Run(argc, argv);
    return platform::RunApplication(theApp, argc, argv);
}

// korvane-pack: builds an update executable (work in progress: build only).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/package_writer.h"

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: korvane-pack PROGRAM PRINTER_NAME VERSION MODEL_KEY LICENCE_FILE "
                     "IMAGE_FILE OUTPUT\n");
        return 2;
    }
    std::ifstream licence(argv[5], std::ios::binary);
    if (!licence) {
        std::fprintf(stderr, "korvane-pack: cannot read licence file %s\n", argv[5]);
        return 1;
    }
    std::ostringstream text;
    text << licence.rdbuf();
    const packer::PackageContent content{argv[2], argv[3], argv[4], text.str(), 0};
    const std::string error = packer::WritePackedExecutable(argv[1], content, argv[6], argv[7]);
    if (!error.empty()) {
        std::fprintf(stderr, "korvane-pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

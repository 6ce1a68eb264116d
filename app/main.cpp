#include "app/firmware_app.h"

int main(int argc, char** argv) {
    return platform::RunApplication(theApp, argc, argv);
}

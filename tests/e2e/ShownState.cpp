// Starts quorvel.exe (the path given, else the built one) and prints what it shows first, on one
// line: "speed N" with the number beside the slider, or "error TEXT" with an error box's text.
// quorvel-wine's tests hold what it reports against this.

#include "tests/e2e/Driver.h"
#include "tests/fixtures/Boxes.h"

#include <cstdio>

int main(int argc, char** argv) {
    e2e::Program program(argc > 1 ? argv[1] : e2e::BuiltExe("quorvel.exe"));
    // It shows either a box or its main window first: wait for whichever comes.
    e2e::WaitUntil([&] { return program.Box() || program.VisibleWindows() > 0; });
    if (HWND box = program.Box()) {
        std::printf("error %s\n", fixtures::DescribeBox(box).text.c_str());
        return 0;
    }
    if (program.WaitForMain()) {
        std::printf("speed %s\n", program.Label().c_str());
        return 0;
    }
    std::printf("nothing\n");
    return 1;
}

// Helper of the edit-lock tests, run as the other process: takes the edit lock of each FILE as
// DESCRIPTION, without waiting, prints "locked" once it holds them, and keeps them until its
// standard input ends. Exit status 1, with the reason on stderr, when a lock is taken.
//   lock_holder DESCRIPTION FILE...

#include "platform/uEditLock.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: lock_holder DESCRIPTION FILE...\n");
        return 2;
    }
    const std::vector<std::string> files(argv + 2, argv + argc);
    platform::TEditLock lock;
    std::string error;
    if (!lock.Acquire(files, argv[1], nullptr, &error, std::chrono::milliseconds(0))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char buffer[256];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

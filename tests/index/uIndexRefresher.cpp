// Helper of the index's tests, run as a process of its own beside others on the same database:
// refreshes the index at DB over the .pas files of FOLDER (in name order) on two threads.
// With `--wait`, it says "waiting" once the database is open and waits for a line on its
// standard input (so that several start at once); with `--signal-after N`, it writes "reading" on
// its standard output once N files were read, and goes on. It ends with "read R of U" and exits 0,
// or 1 with the error on stderr.
//   index_refresher DB FOLDER [--wait] [--signal-after N]

#include "index/uIdentifierIndex.h"
#include "platform/uFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: index_refresher DB FOLDER [--wait] [--signal-after N]\n");
        return 2;
    }
    const std::string folder = argv[2];
    bool wait = false;
    long signalAfter = -1;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wait") == 0)
            wait = true;
        else if (std::strcmp(argv[i], "--signal-after") == 0 && i + 1 < argc)
            signalAfter = std::stol(argv[++i]);
    }
    std::vector<platform::TDirEntry> entries;
    platform::ReadDirectory(folder, entries);
    std::vector<identifiers::TUnitFile> units;
    for (const platform::TDirEntry& entry : entries)
        if (entry.Name.size() > 4 && entry.Name.compare(entry.Name.size() - 4, 4, ".pas") == 0)
            units.push_back(
                {folder + "/" + entry.Name, entry.Name.substr(0, entry.Name.size() - 4)});
    std::sort(units.begin(), units.end(),
              [](const auto& a, const auto& b) { return a.Path < b.Path; });
    try {
        identifiers::TIdentifierIndex index(
            argv[1], [](const std::string& note) { std::fprintf(stderr, "%s\n", note.c_str()); });
        if (wait) {
            std::printf("waiting\n");
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        }
        long delivered = 0;
        const identifiers::TRefreshStats stats = index.Refresh(units, {}, 2, [&] {
            if (++delivered == signalAfter) {
                std::printf("reading\n");
                std::fflush(stdout);
            }
            return false;
        });
        std::printf("read %zu of %zu\n", stats.Read, stats.Units);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "index_refresher: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Helper of the registry tests, run as a second process writing at the same time as others:
// saves the integer value NAME = 1, 2, .. ROUNDS under the add-in's key, one save per round, and
// checks before each save that its previous one is still there (no other writer merged into stale
// values). Every save has the same size, so only the time stamp tells that the file changed.
//   registry_writer NAME ROUNDS

#include "platform/uRegistry.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: registry_writer NAME ROUNDS\n");
        return 2;
    }
    const std::string name = argv[1];
    const int rounds = std::stoi(argv[2]);
    int lost = 0;
    try {
        for (int round = 1; round <= rounds; ++round) {
            platform::TRegistry reg;
            if (!reg.OpenKey("\\Software\\Varnhold\\Lokset", true)) {
                std::fprintf(stderr, "registry_writer: cannot open the key\n");
                return 1;
            }
            if (round > 1 && reg.ReadInteger(name) != round - 1) {
                std::fprintf(stderr, "registry_writer: %s=%d lost\n", name.c_str(), round - 1);
                ++lost;
            }
            reg.WriteInteger(name, round);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "registry_writer: %s\n", e.what());
        return 1;
    }
    return lost == 0 ? 0 : 1;
}

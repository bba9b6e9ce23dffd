// Writes the key-value store in a loop until it is killed: "Counter" = n,
// then "Echo" = n as text, and prints n once both writes have returned.
// Usage: prefs_crash_writer <data folder> <first n>
#include <cstdio>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/storage/PlayerPrefs.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  engine::Runtime rt({.dataDir = argv[1]});
  for (long n = std::stol(argv[2]);; ++n) {
    engine::PlayerPrefs::SetInt("Counter", static_cast<int>(n));
    engine::PlayerPrefs::SetString("Echo", std::to_string(n));
    std::printf("%ld\n", n);
    std::fflush(stdout);
  }
}

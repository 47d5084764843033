// Writes the seed corpus into the folder given, one file per kind of JPEG.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/fuzz/seed_corpus.h"

// Exits with 2 on a wrong argument count, and with 1 at the first seed that cannot be written,
// leaving any seeds already written in place. Otherwise it exits with 0 after printing the totals.
// Missing parent folders are created, and existing files with the same name are overwritten.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::size_t bytes = 0, count = 0;
    for (const pelomar::fuzz::SeedImage& seed : pelomar::fuzz::makeSeedCorpus()) {
        std::ofstream out(folder / (seed.name + ".jpg"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.jpeg.data()),
                  static_cast<std::streamsize>(seed.jpeg.size()));
        // Checked once after the write, so a file that failed to open and a write that failed both
        // land here.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", seed.name.c_str());
            return 1;
        }
        bytes += seed.jpeg.size();
        ++count;
    }
    std::printf("%zu seeds, %zu bytes, in %s\n", count, bytes, folder.c_str());
    return 0;
}

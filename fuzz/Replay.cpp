// Stands in for libFuzzer in ordinary builds: runs a fuzz target once on each file of a folder.

#include "support/Files.h"

#include <cstdio>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc != 2 || !std::filesystem::is_directory(argv[1]) || std::filesystem::is_empty(argv[1])) {
        std::fprintf(stderr, "usage: %s FOLDER_OF_CASES\n", argv[0]);
        return 1;
    }
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::fprintf(stderr, "%s\n", entry.path().c_str());
        const Zarvo::Bytes input = Zarvo::Test::readFile(entry.path());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}

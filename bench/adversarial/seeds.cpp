// Writes every hostile shape into fuzz corpus folders: DIR/<target>/adv_<shape>.
// Small (a few kilobytes, the committed seeds of fuzz/corpus) by default;
// with --large at the benchmark's n (up to a few megabytes), the seeds of the
// long fuzz runs.
//
//   adversarial_seeds [--large] DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "shapes.h"

int main(int argc, char** argv)
{
    bool large = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--large") {
            large = true;
        } else if (dir.empty() && !arg.empty() && arg[0] != '-') {
            dir = arg;
        } else {
            dir.clear();
            break;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: %s [--large] DIR\n", argv[0]);
        return 2;
    }
    const der::Signer signer;
    int written = 0;
    for (const adversarial::Shape& shape : adversarial::AllShapes(signer)) {
        const adversarial::Bytes bytes = shape.make(large ? shape.units : shape.seedUnits);
        for (const std::string& target : adversarial::FuzzTargets(shape.kind)) {
            const std::filesystem::path folder = std::filesystem::path(dir) / target;
            std::filesystem::create_directories(folder);
            std::ofstream out(folder / adversarial::CorpusFileName(shape), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", (folder / adversarial::CorpusFileName(shape)).c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d seeds written under %s\n", written, dir.c_str());
    return 0;
}

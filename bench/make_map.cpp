// SPDX-License-Identifier: GPL-2.0-or-later
// Writes a synthetic day or night map of any size as a JPEG (with cjpeg),
// for the benchmarks of large maps:  vandri_makemap WIDTH HEIGHT day|night OUT.jpg
#include "support/synthmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[3], "day") != 0 && std::strcmp(argv[3], "night") != 0)) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT day|night OUT.jpg\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    const bool day = std::strcmp(argv[3], "day") == 0;
    if (w <= 0 || h <= 0 || !synthmap::writeJpeg(QString::fromLocal8Bit(argv[4]), w, h,
                                                 day ? synthmap::dayPattern : synthmap::nightPattern)) {
        std::fprintf(stderr, "cannot write %s (is cjpeg installed?)\n", argv[4]);
        return 1;
    }
    return 0;
}

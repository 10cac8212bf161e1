// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/tracepath.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // VANDRI_TEST_TRACE_PATH=sse2 (or avx2) runs every test on that kernel,
    // where the processor has a better one that the program would take.
    const char* path = std::getenv("VANDRI_TEST_TRACE_PATH");
    for (TracePath::Kind kind : {TracePath::Kind::Sse2, TracePath::Kind::Avx2})
        if (path && std::strcmp(path, TracePath::name(kind)) == 0)
            TracePath::force(kind);
    return RUN_ALL_TESTS();
}

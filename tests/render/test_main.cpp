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
    // VANDRI_TEST_TRACE_PATH=sse2 runs every test on the SSE2 kernel (where
    // the processor has a better one, the program would take that).
    const char* path = std::getenv("VANDRI_TEST_TRACE_PATH");
    if (path && std::strcmp(path, "sse2") == 0)
        TracePath::force(TracePath::Kind::Sse2);
    return RUN_ALL_TESTS();
}

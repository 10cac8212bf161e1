// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the desktop tests against a real X server: a private Xvfb, on which
// the toolkit itself runs (platform "xcb").
#include "display/xvfbenv.h"

#include <QApplication>

#include <gtest/gtest.h>

testsupport::Xvfb* g_xvfb = nullptr;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::Xvfb xvfb(kRootWidth, kRootHeight);
    if (!xvfb.running()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    g_xvfb = &xvfb;
    testsupport::WindowManager openbox(xvfb.display());
    if (!openbox.running()) {
        std::fprintf(stderr, "cannot start openbox\n");
        return 1;
    }
    qputenv("DISPLAY", xvfb.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

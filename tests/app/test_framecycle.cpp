// SPDX-License-Identifier: GPL-2.0-or-later
// The frame cycle of a real EarthApplication in this process.
#include "app/earthapp.h"
#include "programrun.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QString g_log;
EarthApplication* g_app = nullptr;
constexpr int kRequestWaitMs = 20000;
constexpr unsigned long kStartupTickDueMs = 20;

int shownFrames()
{
    QFile f(g_log);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<int>(f.readAll().count('\n'));
}

TEST(FrameCycle, ATickDuringAFrameDoesNotStartASecondOneAndARequestFollowsIt)
{
    // Ticks that fall due while a cycle runs: the first cycle processes
    // events, so they arrive inside it; each must return at once. Requests
    // for a frame of this moment (a resume, a new zone, SIGUSR1) that arrive
    // inside it make one frame after it, from the event loop: the frame being
    // made may be of the moment before.
    // The start-up's own tick comes 1 ms after init(): once it is due, it too
    // falls inside the first cycle. Nothing to poll for: it only has to be due.
    QThread::msleep(kStartupTickDueMs);
    int before = shownFrames();
    QTimer::singleShot(0, g_app, &EarthApplication::recalc);
    QTimer::singleShot(0, g_app, &EarthApplication::showFrameNow);
    QTimer::singleShot(0, g_app, &EarthApplication::recalc);
    QTimer::singleShot(0, g_app, &EarthApplication::showFrameNow);
    g_app->recalc();
    EXPECT_EQ(shownFrames(), before + 1);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return shownFrames() > before + 1;
    }, kRequestWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownFrames(), before + 2);

    // Outside a cycle a tick runs normally, and a request gives its frame at once.
    before = shownFrames();
    g_app->recalc();
    EXPECT_EQ(shownFrames(), before + 1);
    g_app->showFrameNow();
    EXPECT_EQ(shownFrames(), before + 2);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString dir = dirWithMaps();
    g_log = dir + "/shown.log";
    QFile script(dir + "/shown.sh");
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\necho \"$1\" >> shown.log\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    if (chdir(dir.toLocal8Bit().constData()) != 0)
        return 1;
    static char* args[] = {argv[0], const_cast<char*>("-nomarkers"), const_cast<char*>("-size"),
                           const_cast<char*>("320,200"), const_cast<char*>("-dumpcmd"),
                           const_cast<char*>("./shown.sh"), nullptr};
    int count = 6;
    EarthApplication app(count, args);
    app.init();
    g_app = &app;
    return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: GPL-2.0-or-later
// A long run of the real frame cycle in every viewing mode: one frame a
// second, an hour of simulated time per frame, each program on an X server
// of its own. Every frame must reach the root window, the program's memory
// must stay flat, and the server must not collect pixmaps.
#include "support/testsupport.h"
#include "support/xvfb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/res.h>

#include <memory>

namespace {

constexpr int kFrames = 240;             // one a second
constexpr int kWarmUpFrames = 20;        // memory is measured from here on
constexpr long kMemoryAllowanceKb = 6 * 1024;

long residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

/// The pixmaps of all clients of the server (X-Resource extension).
long serverPixmaps(xcb_connection_t* c)
{
    const xcb_atom_t pixmapType = XCB_ATOM_PIXMAP;
    long total = 0;
    xcb_res_query_clients_reply_t* clients = xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr);
    if (!clients)
        return -1;
    xcb_res_client_iterator_t it = xcb_res_query_clients_clients_iterator(clients);
    for (; it.rem; xcb_res_client_next(&it)) {
        xcb_res_query_client_resources_reply_t* res = xcb_res_query_client_resources_reply(
            c, xcb_res_query_client_resources(c, it.data->resource_base), nullptr);
        if (!res)
            continue;
        xcb_res_type_iterator_t t = xcb_res_query_client_resources_types_iterator(res);
        for (; t.rem; xcb_res_type_next(&t))
            if (t.data->resource_type == pixmapType)
                total += t.data->count;
        std::free(res);
    }
    std::free(clients);
    return total;
}

struct SoakRun {
    QString mode;
    std::unique_ptr<testsupport::Xvfb> server;
    std::unique_ptr<QProcess> program;
    xcb_connection_t* x = nullptr;
    int shown = 0;   // frames set on the root window
    xcb_atom_t rootPmap = XCB_ATOM_NONE;
    long memoryAfterWarmUp = -1, memoryAtEnd = -1;
    long pixmapsAfterWarmUp = -1, pixmapsAtEnd = -1;
};

void countFrames(SoakRun& run)
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(run.x)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == run.rootPmap)
            ++run.shown;
        std::free(event);
    }
}

TEST(Soak, HundredsOfFramesInEveryModeWithFlatMemory)
{
    const QStringList modes = {"sunrel 0 0", "fixed 40 10", "moonpos", "random", "orbit 1.5 51.6 2"};
    const QString dir = testsupport::makeTempDir();
    ASSERT_TRUE(QFile::link(testsupport::sourceDir() + "/maps", dir + "/maps"));

    std::vector<SoakRun> runs(modes.size());
    for (int k = 0; k < modes.size(); ++k) {
        SoakRun& run = runs[k];
        run.mode = modes[k];
        run.server = std::make_unique<testsupport::Xvfb>(320, 240);
        ASSERT_TRUE(run.server->running());
        run.x = xcb_connect(run.server->display().toLocal8Bit().constData(), nullptr);
        // Every frame sets _XROOTPMAP_ID once: count the property changes
        // (pixmap ids themselves come back as the server reuses them).
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(run.x, xcb_setup_roots_iterator(xcb_get_setup(run.x)).data->root,
                                     XCB_CW_EVENT_MASK, &mask);
        run.rootPmap = testsupport::atomOf(run.x, "_XROOTPMAP_ID");   // atoms differ between servers
        run.program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", run.server->display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        for (const char* desktop : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"})
            env.remove(desktop);
        run.program->setProcessEnvironment(env);
        run.program->setWorkingDirectory(dir);
        run.program->start(testsupport::binaryPath(), {"-wait", "1", "-timewarp", "3600", "-pos", run.mode});
        ASSERT_TRUE(run.program->waitForStarted());
    }

    QElapsedTimer clock;
    clock.start();
    bool warmedUp = false;
    while (clock.elapsed() < (kFrames + 4) * 1000LL) {
        for (SoakRun& run : runs)
            countFrames(run);
        if (!warmedUp && clock.elapsed() > kWarmUpFrames * 1000LL) {
            warmedUp = true;
            for (SoakRun& run : runs) {
                run.memoryAfterWarmUp = residentKb(run.program->processId());
                run.pixmapsAfterWarmUp = serverPixmaps(run.x);
            }
        }
        QThread::msleep(100);
    }
    for (SoakRun& run : runs) {
        run.memoryAtEnd = residentKb(run.program->processId());
        run.pixmapsAtEnd = serverPixmaps(run.x);
        EXPECT_EQ(run.program->state(), QProcess::Running) << run.mode.toStdString();
        run.program->terminate();
        run.program->waitForFinished();
        xcb_disconnect(run.x);

        const std::string what = run.mode.toStdString();
        EXPECT_GE(run.shown, kFrames) << what;   // one a second, after a start of a few seconds at most
        EXPECT_GT(run.memoryAfterWarmUp, 0) << what;
        EXPECT_LE(run.memoryAtEnd, run.memoryAfterWarmUp + kMemoryAllowanceKb) << what;
        EXPECT_LE(run.pixmapsAtEnd, run.pixmapsAfterWarmUp) << what;
        RecordProperty(run.mode.split(' ').first().toStdString(),
                       QStringLiteral("%1 frames, RSS %2 -> %3 kB, server pixmaps %4 -> %5")
                           .arg(run.shown).arg(run.memoryAfterWarmUp).arg(run.memoryAtEnd)
                           .arg(run.pixmapsAfterWarmUp).arg(run.pixmapsAtEnd).toStdString());
        std::printf("soak %-20s %d frames, RSS %ld -> %ld kB, server pixmaps %ld -> %ld\n", what.c_str(),
                    run.shown, run.memoryAfterWarmUp, run.memoryAtEnd,
                    run.pixmapsAfterWarmUp, run.pixmapsAtEnd);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

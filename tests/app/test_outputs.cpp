// SPDX-License-Identifier: GPL-2.0-or-later
// The outputs as units, in this process: a desktop of two screens of
// different sizes, each with a frame of its own colour, goes to each
// desktop's mechanism (helper programs replaced by recorders on PATH, Plasma
// by a stand-in on a private session bus). Each screen must get its own
// frame where the desktop allows, the composed picture where it takes one.
#include "recorders.h"

#include "display/output.h"
#include "support/sessionbus.h"
#include "support/smalltmpfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace {

using Desktop = DesktopBackground::Desktop;

constexpr QRgb kLeftColour = 0xFFC03020;
constexpr QRgb kRightColour = 0xFF2040C0;

QImage solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

/// "L" 64x48 at 0,0 and "R" 80x60 at 64,0.
DesktopFrames twoScreens()
{
    return {QSize(144, 60),
            {ScreenFrame{"L", QRect(0, 0, 64, 48), solid(64, 48, kLeftColour)},
             ScreenFrame{"R", QRect(64, 0, 80, 60), solid(80, 60, kRightColour)}}};
}

/// "A" 64x48, "B" 80x60 and "C" 48x32 side by side.
DesktopFrames threeScreens()
{
    return {QSize(192, 60),
            {ScreenFrame{"A", QRect(0, 0, 64, 48), solid(64, 48, kLeftColour)},
             ScreenFrame{"B", QRect(64, 0, 80, 60), solid(80, 60, kRightColour)},
             ScreenFrame{"C", QRect(144, 0, 48, 32), solid(48, 32, 0xFF20C040)}}};
}

/// One frame covering the desktop, as with -span or one screen.
DesktopFrames oneScreen()
{
    const QImage image = solid(64, 48, kLeftColour);
    return {image.size(), {ScreenFrame{QString(), image.rect(), image}}};
}

/// One recorded call, as the recorders write it.
QByteArray call(const char* program, const QStringList& args)
{
    QByteArray text = QByteArray(program) + "\n";
    for (const QString& arg : args)
        text += "[" + arg.toLocal8Bit() + "]\n";
    return text + "--\n";
}

QString fileUri(const QString& path)
{
    return "file://" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

class Outputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache = testsupport::makeTempDir() + "/cache dir's";
        for (const char* tool : {"gsettings", "swaymsg"})
            recorders.writeTool(tool);
        QFile::link(qEnvironmentVariable("VANDRI_FAKE_SWAYBG"), recorders.bin() + "/swaybg");
        savedPath = qgetenv("PATH");
        qputenv("PATH", recorders.bin().toLocal8Bit() + ":" + savedPath);
        qputenv("VANDRI_FAKE_SWAYBG_LOG", recorders.log().toLocal8Bit());
    }

    void TearDown() override
    {
        qputenv("PATH", savedPath);
        qunsetenv("VANDRI_FAKE_SWAYBG_LOG");
        for (const QByteArray& line : recorders.calls().split('\n'))
            if (line.startsWith("swaybg "))
                kill(line.mid(7).toInt(), SIGTERM);
    }

    std::unique_ptr<Output> desktop(Desktop which) const
    {
        OutputChoice choice;
        choice.desktop = which;
        choice.cacheDirectory = cache;
        return Output::create(choice);
    }

    /// The files in the cache directory, by name; hidden ones (temporary
    /// files) too when asked for.
    QStringList files(QDir::Filters hidden = {}) const
    {
        QStringList paths;
        const QDir dir(cache);
        for (const QString& name : dir.entryList(QDir::Files | hidden, QDir::Name))
            paths << dir.filePath(name);
        return paths;
    }

    /// Shows `frames`, waits until they are written and handed over, and
    /// returns the files that were not there before, by name (so in the
    /// order of the pictures).
    QStringList showNew(Output& output, const DesktopFrames& frames, bool* shown = nullptr) const
    {
        const QStringList existing = files();
        const QSet<QString> before(existing.begin(), existing.end());
        const bool ok = output.show(frames) && output.finish();
        if (shown)
            *shown = ok;
        QStringList added;
        for (const QString& path : files())
            if (!before.contains(path))
                added << path;
        return added;
    }

    HelperRecorders recorders;
    QString cache;
    QByteArray savedPath;
};

TEST_F(Outputs, GsettingsSpanTheComposedPictureOverSeveralScreens)
{
    struct Case { Desktop desktop; const char* schema; QStringList keys; bool uri; };
    const Case cases[] = {
        {Desktop::Gnome, "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
        {Desktop::Cinnamon, "org.cinnamon.desktop.background", {"picture-uri"}, true},
        {Desktop::Mate, "org.mate.background", {"picture-filename"}, false},
    };
    for (const Case& c : cases) {
        const auto expected = [&c](const QString& file, const char* options) {
            QByteArray calls;
            for (const QString& key : c.keys)
                calls += call("gsettings", {"set", c.schema, key,
                                            "'" + (c.uri ? fileUri(file) : QString(file).replace("'", "\\'")) + "'"});
            if (options)
                calls += call("gsettings", {"set", c.schema, "picture-options", QString("'") + options + "'"});
            return calls;
        };
        QFile::remove(recorders.log());
        const auto output = desktop(c.desktop);
        const QStringList spanned = showNew(*output, twoScreens());
        ASSERT_EQ(spanned.size(), 1) << c.schema;
        EXPECT_TRUE(showsPicture(spanned.first(), twoScreens().composed()));
        // The options change with the number of screens only.
        const QStringList zoomed = showNew(*output, oneScreen());
        const QStringList again = showNew(*output, oneScreen());
        ASSERT_EQ(zoomed.size(), 1);
        ASSERT_EQ(again.size(), 1);
        EXPECT_TRUE(showsPicture(zoomed.first(), oneScreen().screens.front().image));
        EXPECT_EQ(recorders.calls(), expected(spanned.first(), "spanned") + expected(zoomed.first(), "zoom")
                                         + expected(again.first(), nullptr)) << c.schema;
    }
}

TEST_F(Outputs, SwayGetsEveryScreensOwnFrame)
{
    const auto output = desktop(Desktop::Sway);
    QByteArray want;
    for (const DesktopFrames& frames : {twoScreens(), threeScreens()}) {
        const QStringList shown = showNew(*output, frames);
        ASSERT_EQ(shown.size(), static_cast<qsizetype>(frames.screens.size()));
        for (size_t k = 0; k < frames.screens.size(); ++k) {
            EXPECT_TRUE(showsPicture(shown[k], frames.screens[k].image)) << frames.screens[k].screenName.toStdString();
            want += call("swaymsg", {"output", "\"" + frames.screens[k].screenName + "\"", "bg",
                                     "\"" + shown[k] + "\"", "fill"});
        }
    }
    EXPECT_EQ(recorders.calls(), want);
}

TEST_F(Outputs, OneSwaybgShowsEveryScreensOwnFrame)
{
    const auto output = desktop(Desktop::Wlroots);
    const QStringList shown = showNew(*output, twoScreens());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(showsPicture(shown[0], twoScreens().screens[0].image));
    EXPECT_TRUE(showsPicture(shown[1], twoScreens().screens[1].image));
    ASSERT_TRUE(recorders.waitForCall("--\n"));
    const QByteArray first = recorders.calls().split('\n').first();   // "swaybg PID"
    EXPECT_EQ(recorders.calls(), first + "\n[-o]\n[L]\n[-i]\n[" + shown[0].toLocal8Bit() + "]\n[-m]\n[fill]\n"
                                         "[-o]\n[R]\n[-i]\n[" + shown[1].toLocal8Bit() + "]\n[-m]\n[fill]\n--\n");
}

// Monitors named after a screen get its frame; one that matches no screen
// gets the whole desktop's picture.
TEST_F(Outputs, XfceMonitorsGetTheFrameOfTheirScreen)
{
    const QStringList listed = {"/backdrop/screen0/monitorR/workspace1/last-image",
                                "/backdrop/screen0/monitorL/workspace0/last-image",
                                "/backdrop/screen0/monitorL/workspace0/image-style",
                                "/backdrop/screen0/monitor0/workspace0/last-image"};
    recorders.writeTool("xfconf-query", "case \"$*\" in *' -l') printf '%s\\n' " + listed.join(' ').toLocal8Bit() +
                                            ";; esac\n");
    const auto output = desktop(Desktop::Xfce);
    const QStringList shown = showNew(*output, twoScreens());
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(showsPicture(shown[0], twoScreens().screens[0].image));
    EXPECT_TRUE(showsPicture(shown[1], twoScreens().screens[1].image));
    EXPECT_TRUE(showsPicture(shown[2], twoScreens().composed()));
    const QStringList channel = {"-c", "xfce4-desktop"};
    EXPECT_EQ(recorders.calls(), call("xfconf-query", channel + QStringList{"-l"})
                                     + call("xfconf-query", channel + QStringList{"-p", listed[0], "-s", shown[1]})
                                     + call("xfconf-query", channel + QStringList{"-p", listed[1], "-s", shown[0]})
                                     + call("xfconf-query", channel + QStringList{"-p", listed[3], "-s", shown[2]}));
}

TEST_F(Outputs, XfceWithoutPropertiesMakesOnePerScreen)
{
    recorders.writeTool("xfconf-query");
    const auto output = desktop(Desktop::Xfce);
    const QStringList shown = showNew(*output, twoScreens());
    ASSERT_EQ(shown.size(), 3);
    const QStringList channel = {"-c", "xfce4-desktop"};
    const auto create = [&channel](const char* monitor, const QString& file) {
        return call("xfconf-query", channel + QStringList{"-p", QString("/backdrop/screen0/monitor%1/workspace0/last-image").arg(monitor),
                                                          "-n", "-t", "string", "-s", file});
    };
    EXPECT_EQ(recorders.calls(), call("xfconf-query", channel + QStringList{"-l"}) + create("L", shown[0])
                                     + create("R", shown[1]));
}

TEST_F(Outputs, PlasmaGetsEveryScreensFrameWithItsPlace)
{
    testsupport::SessionBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon cannot start a session bus";
    const QString scripts = testsupport::makeTempDir() + "/scripts.log";
    QProcess shell;
    ASSERT_TRUE(startPlasmaShell(shell, bus.address(), scripts));
    // The first use of the session bus in this process connects to this one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
    const auto output = desktop(Desktop::Plasma);
    bool ok = false;
    const QStringList shown = showNew(*output, twoScreens(), &ok);
    shell.terminate();
    shell.waitForFinished();
    EXPECT_TRUE(ok);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(showsPicture(shown[0], twoScreens().screens[0].image));
    EXPECT_TRUE(showsPicture(shown[1], twoScreens().screens[1].image));
    QFile f(scripts);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray script = f.readAll();
    EXPECT_TRUE(script.contains("var frames = [[0,0,64,48,\"" + fileUri(shown[0]).toUtf8() + "\"],[64,0,80,60,\"" +
                                fileUri(shown[1]).toUtf8() + "\"]];\nvar width = 144;\n")) << script.constData();
    EXPECT_TRUE(script.contains("screenGeometry(all[i].screen)"));
    EXPECT_TRUE(script.contains("writeConfig(\"Image\", image)"));
}

// A set of per-screen files goes as a whole: the set shown before stays,
// older ones go, and after a restart the set shown last stays too.
TEST_F(Outputs, FrameFilesAreKeptAndRemovedBySet)
{
    auto output = desktop(Desktop::Sway);
    std::vector<QStringList> sets;
    for (int tick = 0; tick < 3; ++tick)
        sets.push_back(showNew(*output, twoScreens()));
    EXPECT_EQ(files(), sets[1] + sets[2]);
    output = desktop(Desktop::Sway);
    sets.push_back(showNew(*output, twoScreens()));
    EXPECT_EQ(files(), sets[2] + sets[3]);
    for (const QStringList& set : sets)
        EXPECT_EQ(set.size(), 2);
}

// The writing and the hand-over go on while this thread serves its events:
// frames that come meanwhile wait, and only the newest of them follows.
// An output that kept a shown frame would make the renderer draw the next
// one on new pixels (and, before, on a copy of the old ones).
TEST_F(Outputs, AShownFrameIsLetGo)
{
    for (Desktop which : {Desktop::Gnome, Desktop::Xfce, Desktop::Sway, Desktop::Plasma}) {
        const DesktopFrames frames = oneScreen();
        const auto output = desktop(which);
        ASSERT_EQ(showNew(*output, frames).size(), 1);
        // The writer's task lets go of its copy as it ends, just after the
        // files are handed over.
        QElapsedTimer waited;
        waited.start();
        while (!frames.screens.front().image.isDetached() && waited.elapsed() < HelperRecorders::kWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, HelperRecorders::kPollMs);
        EXPECT_TRUE(frames.screens.front().image.isDetached()) << static_cast<int>(which);
    }
}

TEST_F(Outputs, FramesThatComeWhileOneIsWrittenWaitAndTheNewestFollows)
{
    const auto output = desktop(Desktop::Sway);
    output->show(twoScreens());
    output->show(threeScreens());
    output->show(oneScreen());
    QElapsedTimer waited;
    waited.start();
    while (!recorders.calls().contains("[*]") && waited.elapsed() < HelperRecorders::kWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, HelperRecorders::kPollMs);
    const QStringList shown = files();
    ASSERT_EQ(shown.size(), 3) << shown.join(' ').toStdString();
    EXPECT_TRUE(showsPicture(shown[2], oneScreen().screens.front().image));
    EXPECT_EQ(recorders.calls(), call("swaymsg", {"output", "\"L\"", "bg", "\"" + shown[0] + "\"", "fill"})
                                     + call("swaymsg", {"output", "\"R\"", "bg", "\"" + shown[1] + "\"", "fill"})
                                     + call("swaymsg", {"output", "*", "bg", "\"" + shown[2] + "\"", "fill"}));
}

// A full disk: one line naming the file and the reason however many frames
// fail, the desktop keeps the set it has (whole, no temporary file beside
// it), and once there is room again the next frame goes, said in one line.
TEST_F(Outputs, AFullDiskIsReportedOnceAndTheNextFrameGoesOnceThereIsRoom)
{
    testsupport::SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    cache = disk.path() + "/vandri";
    const auto output = desktop(Desktop::Sway);
    const QStringList first = showNew(*output, twoScreens());
    ASSERT_EQ(first.size(), 2);
    const QByteArray calls = recorders.calls();

    ASSERT_TRUE(disk.fill());
    testing::internal::CaptureStderr();
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE(output->show(twoScreens()) && output->finish());
    const std::string full = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 1) << full;
    EXPECT_EQ(full.rfind("Cannot set the desktop background: cannot write the frame: " + cache.toStdString()
                         + "/vandri-", 0), 0u) << full;
    EXPECT_NE(full.find(".png: No space left on device\n"), std::string::npos) << full;
    EXPECT_EQ(files(QDir::Hidden), first);
    EXPECT_TRUE(showsPicture(first[0], twoScreens().screens[0].image));
    EXPECT_EQ(recorders.calls(), calls) << "the desktop was handed nothing";

    disk.drain();
    testing::internal::CaptureStderr();
    bool shown = false;
    const QStringList next = showNew(*output, oneScreen(), &shown);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The desktop background is written to " + cache.toStdString() + " again.\n");
    EXPECT_TRUE(shown);
    ASSERT_EQ(next.size(), 1);
    EXPECT_TRUE(showsPicture(next[0], oneScreen().screens.front().image));
}

// A cache directory that cannot be made or written: one line naming it or
// the file and the reason, and the program goes on.
TEST_F(Outputs, AnUnwritableCacheIsReportedOnce)
{
    const QString parent = testsupport::makeTempDir() + "/plain file";
    QFile plain(parent);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    cache = parent + "/vandri";
    const auto underAFile = desktop(Desktop::Sway);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(underAFile->show(oneScreen()) && underAFile->finish());
    EXPECT_FALSE(underAFile->show(oneScreen()) && underAFile->finish());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot set the desktop background: cannot write the frame: "
                                                      + cache.toStdString()
                                                      + ": cannot create the directory: Not a directory\n");

    testsupport::SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << "the read-only case: " << disk.error().toStdString();
    cache = disk.path() + "/vandri";
    const auto readOnly = desktop(Desktop::Sway);
    ASSERT_EQ(showNew(*readOnly, oneScreen()).size(), 1);
    ASSERT_TRUE(disk.setReadOnly(true));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readOnly->show(oneScreen()) && readOnly->finish());
    EXPECT_FALSE(readOnly->show(oneScreen()) && readOnly->finish());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(".png: Read-only file system\n"), std::string::npos) << err;
    disk.setReadOnly(false);
}

// A run that was ended while writing leaves its temporary file; the next
// hand-over removes it, and nothing else that is not a frame file.
TEST_F(Outputs, TemporaryFilesOfAnEndedRunAreRemoved)
{
    QDir().mkpath(cache);
    for (const char* name : {".vandri-20251222-030000-000.png.AbC123", ".vandri-20251222-030000-000_2.png.x1Y2z3",
                             ".keep", "vandri-notes.txt"}) {
        QFile f(cache + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto output = desktop(Desktop::Sway);
    const QStringList shown = showNew(*output, oneScreen());
    EXPECT_EQ(files(QDir::Hidden), QStringList({cache + "/.keep"}) + shown + QStringList{cache + "/vandri-notes.txt"});
}

TEST_F(Outputs, AFailingHelperIsReportedOnce)
{
    recorders.writeTool("swaymsg", "echo 'no output L' >&2; exit 1\n");
    const auto output = desktop(Desktop::Sway);
    testing::internal::CaptureStderr();
    const bool first = output->show(twoScreens()) && output->finish();
    const bool second = output->show(twoScreens()) && output->finish();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("Cannot set the desktop background: swaymsg output \"L\" bg \"", 0), 0u) << err;
    EXPECT_NE(err.find("\" fill: no output L\n"), std::string::npos) << err;
}

TEST_F(Outputs, DumpWritesTheComposedPictureAndRunsTheCommand)
{
    const QString dir = testsupport::makeTempDir();
    const QString ranLog = dir + "/ran.log";
    OutputChoice choice;
    choice.kind = OutputChoice::Kind::DumpCommand;
    choice.file = dir + "/frame.bmp";
    choice.command = "echo ran >> '" + ranLog.toLocal8Bit() + "'";
    EXPECT_TRUE(Output::create(choice)->show(twoScreens()));
    EXPECT_EQ(QImage(choice.file).convertToFormat(QImage::Format_RGB32),
              twoScreens().composed().convertToFormat(QImage::Format_RGB32));
    QFile ran(ranLog);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll(), "ran\n");

    // A file that cannot be written: the message each time, and no command.
    choice.file = dir + "/missing/frame.bmp";
    QFile::remove(ranLog);
    for (OutputChoice::Kind kind : {OutputChoice::Kind::Dump, OutputChoice::Kind::DumpCommand}) {
        choice.kind = kind;
        const auto output = Output::create(choice);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(output->show(twoScreens()));
        EXPECT_FALSE(output->show(twoScreens()));
        const std::string want =
            "Error while writing image \"" + choice.file.toStdString() + "\"! (No such file or directory)\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), want + want);
    }
    EXPECT_FALSE(QFile::exists(ranLog));
}

} // namespace

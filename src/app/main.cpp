// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/earthapp.h"
#include "app/startuptimes.h"

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace {

QtMessageHandler qtHandler = nullptr;
std::mutex waylandEndMutex;
bool waylandEndTold = false;   // guarded by waylandEndMutex

// A fatal toolkit error ends the program with one line and status 1, not
// with a core dump; everything else goes to the toolkit's own handler.
void handleToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "vandri: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        _exit(1);
    }
    // The image readers' complaints about a broken file: the loader reports
    // the failure itself, in one line.
    if (context.category && std::strncmp(context.category, "qt.gui.imageio", 14) == 0)
        return;
    // Qt chooses a runtime directory of its own when the session has none;
    // nothing the user needs to act on.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // The end of the compositor is told from two of Qt's threads at once,
    // each then ending the process: once is enough, and it must be out
    // before either ends it.
    if (message.startsWith(QLatin1String("The Wayland connection broke"))) {
        const std::lock_guard<std::mutex> lock(waylandEndMutex);
        if (!std::exchange(waylandEndTold, true)) {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            std::fflush(stderr);
        }
        return;
    }
    // A missing Wayland plugin is expected: the offscreen platform follows.
    if (EarthApplication::waylandPlatformFallback()
        && message.startsWith(QLatin1String("Could not find the Qt platform plugin \"wayland\"")))
        return;
    if (qtHandler)
        qtHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    StartupTimes::mark("main");
    qtHandler = qInstallMessageHandler(handleToolkitMessage);
    EarthApplication app(argc, argv);
    StartupTimes::mark("switches");
    app.init();
    return app.exec();
}

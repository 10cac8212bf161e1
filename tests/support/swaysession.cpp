// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/swaysession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kStartTimeoutMs = 30000;
constexpr int kCommandTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 10000;
constexpr int kPollMs = 50;
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kReadable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ReadOther;

bool asRoot() { return geteuid() == 0; }

QString missingTool()
{
    for (const char* tool : {"sway", "swaymsg", "swaybg", "grim"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool) + QStringLiteral(" is not installed");
    if (asRoot() && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed, and sway does not run as root");
    return QString();
}

bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

} // namespace

SwaySession::SwaySession(const QString& dir, QSize outputSize, std::optional<QRgb> background)
    : root(dir), home(dir + QStringLiteral("/home")), runtime(dir + QStringLiteral("/runtime")),
      shots(dir + QStringLiteral("/shots"))
{
    why = missingTool();
    if (!why.isEmpty())
        return;
    makeSharedDir(root);
    for (const QString& d : {home, runtime, shots}) {
        QDir().mkpath(d);
        QFile::setPermissions(d, kPrivate);
        handOver(d);
    }
    if (!writeConfig(outputSize, background)) {
        why = QStringLiteral("cannot write sway's config in ") + root;
        return;
    }
    start();
    if (waitForSockets())
        waitForOutput(outputSize);
}

SwaySession::~SwaySession() { stop(); }

void SwaySession::stop()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    QElapsedTimer t;
    t.start();
    while (!exited(pid)) {
        if (t.elapsed() > kStopTimeoutMs) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        QThread::msleep(kPollMs);
    }
    pid = -1;
}

QStringList SwaySession::userEnvironment() const
{
    return {QStringLiteral("HOME=") + home, QStringLiteral("PATH=") + qEnvironmentVariable("PATH"),
            QStringLiteral("XDG_RUNTIME_DIR=") + runtime};
}

QStringList SwaySession::clientEnvironment() const
{
    return userEnvironment() << QStringLiteral("WAYLAND_DISPLAY=") + waylandName;
}

QString SwaySession::swaySocket() const { return QStringLiteral("SWAYSOCK=") + ipcSocket; }

void SwaySession::handOver(const QString& path) const
{
    if (asRoot() && chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
        std::perror("chown");
}

QStringList SwaySession::userCommand(const QStringList& env, const QString& program,
                                     const QStringList& args) const
{
    QStringList command;
    if (asRoot())
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(kNobody)
                << QStringLiteral("--regid=%1").arg(kNobody) << QStringLiteral("--clear-groups")
                << QStringLiteral("--");
    return command << QStringLiteral("env") << QStringLiteral("-i") << env << program << args;
}

RunResult SwaySession::run(const QString& program, const QStringList& args, const QString& workDir,
                           const QStringList& env, int timeoutMs) const
{
    const QStringList command = userCommand(env, program, args);
    return runProgram(command.first(), command.mid(1), workDir, {}, timeoutMs);
}

void SwaySession::startClient(QProcess& process, const QString& program, const QStringList& args,
                              const QString& workDir, const QStringList& env) const
{
    const QStringList command = userCommand(env, program, args);
    process.setWorkingDirectory(workDir);
    process.start(command.first(), command.mid(1));
}

QImage SwaySession::screenshot() const
{
    const QString file = shots + QStringLiteral("/screen.png");
    const RunResult r = run(QStringLiteral("grim"), {file}, root, clientEnvironment(), kCommandTimeoutMs);
    QImage image;
    if (r.exitCode == 0 && !r.crashed)
        image.load(file);
    QFile::remove(file);
    return image;
}

QImage SwaySession::waitForScreen(const std::function<bool(const QImage&)>& done, int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    QImage screen = screenshot();
    while (!done(screen) && t.elapsed() < timeoutMs) {
        QThread::msleep(kPollMs);
        screen = screenshot();
    }
    return screen;
}

// No bar, no Xwayland. A background colour of its own is the one reason for
// sway to start a swaybg.
bool SwaySession::writeConfig(QSize outputSize, std::optional<QRgb> background) const
{
    QFile config(root + QStringLiteral("/config"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    QString text = QStringLiteral("xwayland disable\noutput * mode %1x%2\n")
                       .arg(outputSize.width())
                       .arg(outputSize.height());
    if (background)
        text += QStringLiteral("output * bg #%1 solid_color\n").arg(*background & RGB_MASK, 6, 16, QLatin1Char('0'));
    config.write(text.toUtf8());
    return config.setPermissions(kReadable);
}

void SwaySession::start()
{
    const QStringList command = userCommand(
        userEnvironment() << QStringLiteral("WLR_BACKENDS=headless") << QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1")
                          << QStringLiteral("WLR_RENDERER=pixman"),
        QStringLiteral("sway"), {QStringLiteral("-c"), root + QStringLiteral("/config")});
    std::vector<std::string> words;
    for (const QString& word : command)
        words.push_back(word.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string log = (root + QStringLiteral("/sway.log")).toStdString();
    const std::string dir = root.toStdString();
    pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        if (chdir(dir.c_str()) == 0)
            execvp(argv[0], argv.data());
        _exit(127);
    }
}

// sway makes its IPC socket and its Wayland socket in the runtime directory.
bool SwaySession::waitForSockets()
{
    QElapsedTimer t;
    t.start();
    const QDir dir(runtime);
    while (t.elapsed() < kStartTimeoutMs) {
        if (exited(pid)) {
            pid = -1;
            why = QStringLiteral("sway did not start: ") + logTail();
            return false;
        }
        const QStringList ipc = dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        QStringList sockets;
        for (const QString& name : dir.entryList({QStringLiteral("wayland-*")}, QDir::System))
            if (!name.endsWith(QStringLiteral(".lock")))
                sockets << name;
        if (!ipc.isEmpty() && !sockets.isEmpty()) {
            ipcSocket = dir.filePath(ipc.first());
            waylandName = sockets.first();
            return true;
        }
        QThread::msleep(kPollMs);
    }
    why = QStringLiteral("sway made no sockets in time: ") + logTail();
    return false;
}

// Headless sway normally starts with one output; where it starts with none,
// it is asked for one.
bool SwaySession::waitForOutput(QSize outputSize)
{
    QElapsedTimer t;
    t.start();
    bool created = false;
    while (t.elapsed() < kStartTimeoutMs) {
        outputName = outputAt(outputSize);
        if (!outputName.isEmpty())
            return true;
        if (!created) {
            run(QStringLiteral("swaymsg"), {QStringLiteral("create_output")}, root,
                clientEnvironment() << swaySocket(), kCommandTimeoutMs);
            created = true;
        }
        QThread::msleep(kPollMs);
    }
    why = QStringLiteral("sway shows no %1x%2 output: ").arg(outputSize.width()).arg(outputSize.height()) + logTail();
    return false;
}

// The name of an active output of that size in `swaymsg -t get_outputs`.
QString SwaySession::outputAt(QSize outputSize) const
{
    const RunResult r = run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"),
                                                        QStringLiteral("get_outputs")},
                            root, clientEnvironment() << swaySocket(), kCommandTimeoutMs);
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out).array()) {
        const QJsonObject output = v.toObject();
        const QJsonObject rect = output.value(QStringLiteral("rect")).toObject();
        if (output.value(QStringLiteral("active")).toBool()
            && rect.value(QStringLiteral("width")).toInt() == outputSize.width()
            && rect.value(QStringLiteral("height")).toInt() == outputSize.height())
            return output.value(QStringLiteral("name")).toString();
    }
    return QString();
}

QString SwaySession::logTail() const
{
    QFile log(root + QStringLiteral("/sway.log"));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("no log");
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last());
}

} // namespace testsupport

// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

namespace testsupport {

namespace {
constexpr int kListedDifferences = 5;
constexpr int kStopTimeoutMs = 10000;
constexpr int kPollMs = 20;   // waitUntil's interval

QString rgbText(QRgb c) { return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }
} // namespace

QString sourceDir() { return qEnvironmentVariable("VANDRI_SOURCE_DIR", QStringLiteral(".")); }

QString binaryPath() { return qEnvironmentVariable("VANDRI_BINARY", QStringLiteral("build/vandri")); }

QString makeTempDir()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

bool makeSharedDir(const QString& path)
{
    return QDir().mkpath(path) && QFile::setPermissions(path, kSharedDirPermissions);
}

bool copyForEveryone(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                 | QFileDevice::ReadOther;
    if (QFileInfo(from).isExecutable())
        p |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return QFile::setPermissions(to, p);
}

QProcessEnvironment withVariables(QProcessEnvironment env, const QStringList& variables)
{
    for (const QString& kv : variables) {
        const int eq = kv.indexOf(QLatin1Char('='));
        env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    return env;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() >= timeoutMs)
            return done();
        QThread::msleep(kPollMs);
    }
    return true;
}

RunResult runProgram(const QString& program, const QStringList& args, const QString& workDir,
                     const QStringList& extraEnv, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(withVariables(QProcessEnvironment::systemEnvironment(), extraEnv));
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    RunResult result;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    result.crashed = p.exitStatus() == QProcess::CrashExit;
    result.exitCode = p.exitCode();
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    return result;
}

void stopProcess(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(kStopTimeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
}

QImage positionMap(int w, int h)
{
    QImage map(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            map.setPixel(x, y, qRgb(x, y, 0));
    return map;
}

QString writeBmp(const QImage& image, const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    image.save(path, "BMP");
    return path;
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & RGB_MASK) != (b.pixel(x, y) & RGB_MASK);
    return n;
}

QString describeDifferences(const QImage& a, const char* aName, const QImage& b, const char* bName)
{
    if (a.size() != b.size())
        return QStringLiteral("%1 is %2x%3, %4 is %5x%6")
            .arg(QLatin1String(aName)).arg(a.width()).arg(a.height())
            .arg(QLatin1String(bName)).arg(b.width()).arg(b.height());
    const int n = differingPixels(a, b);
    if (n == 0)
        return QString();
    QString text = QStringLiteral("%1 of %2 pixels differ").arg(n).arg(a.width() * a.height());
    int listed = 0;
    for (int y = 0; y < a.height() && listed < kListedDifferences; ++y)
        for (int x = 0; x < a.width() && listed < kListedDifferences; ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if ((pa & RGB_MASK) == (pb & RGB_MASK))
                continue;
            text += QStringLiteral("; at %1,%2 %3 %4, %5 %6")
                        .arg(x).arg(y).arg(QLatin1String(aName), rgbText(pa), QLatin1String(bName), rgbText(pb));
            ++listed;
        }
    return text;
}

} // namespace testsupport

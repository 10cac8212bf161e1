#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testsupport {

QString sourceDir() { return qEnvironmentVariable("VANDRI_SOURCE_DIR", QStringLiteral(".")); }

QString binaryPath() { return qEnvironmentVariable("VANDRI_BINARY", QStringLiteral("build/vandri")); }

QString makeTempDir()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

RunResult runProgram(const QString& program, const QStringList& args, const QString& workDir,
                     const QStringList& extraEnv, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : extraEnv) {
        const int eq = kv.indexOf(QLatin1Char('='));
        env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    p.setProcessEnvironment(env);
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

} // namespace testsupport

// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/framefiles.h"

#include "common/atomicfile.h"
#include "codec/pngencoder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <optional>

#include <sys/stat.h>

namespace {

const char* const kFramePrefix = "vandri-";
const char* const kFrameSuffix = ".png";
const char* const kFramePattern = "vandri-[0-9-]+(_[0-9]+)?\\.png";
// UTC to the millisecond: names sort by time, and a restart within the same
// second still finds a free name with a counter.
const char* const kStampFormat = "yyyyMMdd-HHmmss-zzz";
const QLatin1Char kScreenSeparator('_');

} // namespace

FrameFiles::FrameFiles(const QString& directory) : directory(QDir::cleanPath(directory)) {}

bool FrameFiles::isFrameName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^(%1)$").arg(QLatin1String(kFramePattern)));
    return pattern.match(fileName).hasMatch();
}

// The stem: the name without the picture number and the suffix.
QString FrameFiles::setOf(const QString& path)
{
    const QString name = QFileInfo(path).completeBaseName();
    const qsizetype separator = name.indexOf(kScreenSeparator);
    return separator < 0 ? name : name.left(separator);
}

// A stem is taken when its only picture or its first one exists.
QString FrameFiles::unusedStem() const
{
    const QString stamp = QLatin1String(kFramePrefix)
                          + QDateTime::currentDateTimeUtc().toString(QLatin1String(kStampFormat));
    const auto used = [this](const QString& stem) {
        const QString base = directory + QLatin1Char('/') + stem;
        return QFileInfo::exists(base + QLatin1String(kFrameSuffix))
               || QFileInfo::exists(base + kScreenSeparator + QLatin1Char('1') + QLatin1String(kFrameSuffix));
    };
    QString stem = stamp;
    for (int k = 2; used(stem); ++k)
        stem = stamp + QLatin1Char('-') + QString::number(k);
    return stem;
}

// The set a desktop shows from an earlier run is the one written last
// before this run's first.
QString FrameFiles::newestExistingSet(const QString& current) const
{
    const QFileInfoList files = QDir(directory).entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo& file : files)
        if (isFrameName(file.fileName()) && setOf(file.fileName()) != current)
            return setOf(file.fileName());
    return QString();
}

// QDir::mkpath tells no reason; mkdir does, for the directory itself.
std::optional<QString> FrameFiles::makeDirectory() const
{
    if (QDir().mkpath(directory))
        return std::nullopt;
    const int error = ::mkdir(QFile::encodeName(directory).constData(), 0777) == 0 ? 0 : errno;
    return directory + QStringLiteral(": cannot create the directory")
           + (error ? QStringLiteral(": ") + qt_error_string(error) : QString());
}

FrameFiles::Written FrameFiles::write(const std::vector<QImage>& pictures) const
{
    if (const std::optional<QString> failure = makeDirectory())
        return {{}, *failure};
    const QString stem = directory + QLatin1Char('/') + unusedStem();
    Written written;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QString path = pictures.size() == 1
                                 ? stem + QLatin1String(kFrameSuffix)
                                 : stem + kScreenSeparator + QString::number(i + 1) + QLatin1String(kFrameSuffix);
        const std::optional<QByteArray> png = encodePng(pictures[i]);
        std::optional<QString> failure;
        if (!png)
            failure = path + QStringLiteral(": not enough memory to encode the frame");
        else if (const std::optional<AtomicFile::Failure> notWritten = AtomicFile::write(path, *png))
            failure = notWritten->describe(path);
        if (failure) {
            for (const QString& done : written.paths)
                QFile::remove(done);
            return {{}, *failure};
        }
        written.paths << path;
    }
    return written;
}

// Temporary files are left only by a run that was ended while writing: no
// write is under way while a set is handed over.
void FrameFiles::handedOver(const QStringList& paths, bool tookIt)
{
    const QString current = paths.isEmpty() ? QString() : setOf(paths.first());
    if (!scanned) {
        previous = taken = newestExistingSet(current);
        scanned = true;
    }
    const QStringList keep = {current, previous, taken};
    const QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if ((isFrameName(name) && !keep.contains(setOf(name)))
            || AtomicFile::isTemporaryName(name, QLatin1String(kFramePattern)))
            QFile::remove(dir.filePath(name));
    previous = current;
    if (tookIt)
        taken = current;
}

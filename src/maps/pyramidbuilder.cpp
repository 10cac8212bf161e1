// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/pyramidbuilder.h"

#include "maps/levelchain.h"
#include "maps/mapimage.h"
#include "maps/maprowreader.h"
#include "maps/pyramidfile.h"
#include "maps/mapconstants.h"
#include "common/positionedio.h"
#include "common/tracepool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr qint64 kBytesPerMB = 1024 * 1024;
constexpr int kBandsBetweenWritebacks = 16;

/// An open file that is removed unless it is kept.
class TemporaryFile
{
public:
    explicit TemporaryFile(QString path) : name(std::move(path)) {}
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!kept)
            ::unlink(QFile::encodeName(name).constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    QString name;
    int fd = -1;
    bool kept = false;
};

QByteArray systemError(const char* what)
{
    return positionedio::systemError(what, errno);
}

/// Writes all `bytes` at `offset`; the error when it cannot.
std::optional<QByteArray> writeAt(int fd, const void* data, qint64 bytes, qint64 offset)
{
    if (positionedio::writeAt(fd, data, bytes, offset))
        return std::nullopt;
    return systemError("cannot write the map's pyramid");
}

/// Reserves the file's whole size at once, so that a full disk shows before
/// the work starts; a file system without reservations only sets the size.
std::optional<QByteArray> reserve(int fd, qint64 bytes, const QString& directory)
{
    const int status = posix_fallocate(fd, 0, bytes);
    if (status == 0)
        return std::nullopt;
    if (status == ENOSPC)
        return "no room for its pyramid in " + QFile::encodeName(directory) + " ("
               + QByteArray::number((bytes + kBytesPerMB - 1) / kBytesPerMB) + " MB)";
    if (status != EOPNOTSUPP && status != EINVAL)
        return QByteArray("cannot write the map's pyramid: ") + std::strerror(status);
    if (ftruncate(fd, bytes) != 0)
        return systemError("cannot write the map's pyramid");
    return std::nullopt;
}
} // namespace

// The process's id first, so that a later run can tell a file whose writer
// has ended; then a number of the build within the process.
QString PyramidBuilder::temporaryPath(const QString& path)
{
    static std::atomic<int> builds{0};
    return path + QStringLiteral(".part-") + QString::number(::getpid()) + QLatin1Char('-')
           + QString::number(builds.fetch_add(1));
}

std::optional<PyramidBuilder::Failure> PyramidBuilder::build(MapRowReader& reader, const Job& job)
{
    const QSize full = reader.size();
    const PyramidFile::Layout layout = PyramidFile::layoutFor(full);
    TemporaryFile out(temporaryPath(job.path));
    out.fd = ::open(QFile::encodeName(out.name).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0)
        return Failure{systemError(("cannot create a file in " + QFile::encodeName(QFileInfo(job.path).path())).constData())};
    if (std::optional<QByteArray> error = reserve(out.fd, layout.totalBytes, QFileInfo(job.path).path()))
        return Failure{*error};

    TracePool pool(std::max(1, job.threads));
    std::optional<QByteArray> writeError;
    const auto writeRows = [&](int level, int firstRow, const QRgb* rows, int count) {
        const QSize& s = layout.sizes[static_cast<std::size_t>(level)];
        const qint64 rowBytes = static_cast<qint64>(s.width()) * static_cast<qint64>(sizeof(QRgb));
        if (!writeError)
            writeError = writeAt(out.fd, rows, rowBytes * count, layout.offsets[static_cast<std::size_t>(level)] + rowBytes * firstRow);
    };
    LevelChain chain(full, writeRows, pool);
    QRgb carry = maps::kOpaqueBlack;
    // The band just read is written and reduced on another thread while
    // this one reads the next.
    const auto process = [&](std::vector<QRgb>* band, int firstRow, int count) {
        if (job.clouds) {
            for (int r = 0; r < count; ++r)
                MapImage::cloudRow(band->data() + static_cast<qsizetype>(r) * full.width(), full.width(), &carry);
        }
        writeRows(0, firstRow, band->data(), count);
        chain.addRows(band->data(), full.width(), count);
    };
    std::vector<QRgb> bands[2];
    std::future<void> pending;
    for (int row = 0, k = 0; row < full.height(); row += kBandRows, k ^= 1) {
        const int count = std::min(kBandRows, full.height() - row);
        bands[k].resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(full.width()));
        const bool read = reader.readRows(bands[k].data(), full.width(), count);
        if (pending.valid())
            pending.get();
        if (!read)
            return Failure{reader.error(), true};
        if (writeError)
            return Failure{*writeError};
        if (job.cancel && job.cancel->load())
            return Failure{"stopped"};
        // The disk writes what is written while the rest is made, so that
        // the flush before the rename has little left to wait for.
        if (row / kBandRows % kBandsBetweenWritebacks == kBandsBetweenWritebacks - 1)
            ::sync_file_range(out.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        pending = std::async(std::launch::async, process, &bands[k], row, count);
    }
    if (pending.valid())
        pending.get();
    if (writeError)
        return Failure{*writeError};
    if (std::optional<QByteArray> error = PyramidFile::finish(out.fd, layout, job.key, job.source, job.threads))
        return Failure{*error};
    // On the disk before it has its name: a power cut leaves no renamed file
    // whose pages were never written.
    if (::fdatasync(out.fd) != 0)
        return Failure{systemError("cannot write the map's pyramid")};
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0)
        return Failure{systemError("cannot write the map's pyramid")};
    if (::rename(QFile::encodeName(out.name).constData(), QFile::encodeName(job.path).constData()) != 0)
        return Failure{systemError("cannot write the map's pyramid")};
    out.kept = true;
    PyramidFile::stampAsChecked(job.path);
    return std::nullopt;
}

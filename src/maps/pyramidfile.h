// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_PYRAMIDFILE_H
#define VANDRI_MAPS_PYRAMIDFILE_H

#include "maps/mappyramid.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <ctime>
#include <optional>
#include <vector>

/// The file a map's pyramid is kept in: a header page (magic, version, the
/// key and the path of the map it was made from, the levels' sizes and
/// places, a checksum of the header and one of the checksum table), every
/// level as rows of 0xAARRGGBB words, each level on a page boundary, and
/// last the CRC-32C of every block of kBlockBytes from the first level on.
/// The file is mapped into memory as it is and the frames read the pages
/// they need. Before it is mapped its header, size and table are checked,
/// and every block unless the stamp beside it (stampPathOf) says that all
/// were checked since the machine started and the file has not changed
/// since, so that a file cut short, zeroed or altered is never drawn from.
/// An open pyramid holds a shared lock (flock) on its file: MapCache never
/// removes a locked one.
class PyramidFile
{
public:
    /// Where the levels of a map of `full` pixels lie in the file.
    struct Layout {
        std::vector<QSize> sizes;          ///< LevelChain::levelSizes(full)
        std::vector<qint64> offsets;       ///< bytes from the start of the file
        qint64 checksumOffset = 0;         ///< the checksum table: the end of the last level, on a page
        qint64 blockCount = 0;             ///< blocks from kPageBytes to checksumOffset
        qint64 totalBytes = 0;
    };
    static Layout layoutFor(QSize full);

    /// Completes the file open for reading and writing at `fd`, whose levels
    /// are written: reads them back for their checksums (on `threads`
    /// threads), then writes the table and the header page made for the map
    /// `key` at `source`. The error when it cannot.
    static std::optional<QByteArray> finish(int fd, const Layout& layout, const QByteArray& key, const QString& source,
                                            int threads);

    /// What open() found.
    struct Opened {
        std::optional<MapPyramid> map;      ///< the pyramid, mapped read-only
        std::optional<QByteArray> damage;   ///< why the file cannot be used (without its name)
    };
    /// The pyramid in the file at `path` when the file is complete, made for
    /// `key` and all its checksums hold (checked on `threads` threads); the
    /// modification time of its stamp is set to now, as the mark of its last
    /// use. No map and no damage: there is no such file, one of another
    /// version, or `cancel` was set during the check.
    static Opened open(const QString& path, const QByteArray& key, int threads,
                       const std::atomic<bool>* cancel = nullptr);

    /// The stamp of the last check of every block of the pyramid at `path`:
    /// a small file beside it, removed with it.
    static QString stampPathOf(const QString& path);
    /// Whether the pyramid at `path` needs no check of every block: its stamp
    /// holds (false also where there is no such file).
    static bool checkedBefore(const QString& path);
    /// Stamps the pyramid at `path` as checked whole now: its builder has
    /// just made every checksum from the bytes it wrote.
    static void stampAsChecked(const QString& path);
    /// When the pyramid at `path` was last opened (or built, where it never
    /// was): seconds since 1970, from the files' modification times, which
    /// hold also where a file system keeps no access times.
    static std::time_t lastUse(const QString& path);

    /// The path of the map the file at `path` was made from; nothing when it
    /// is no pyramid file of this version.
    static std::optional<QString> sourceOf(const QString& path);

    static constexpr qint64 kPageBytes = 4096;
    static constexpr qint64 kBlockBytes = 1024 * 1024;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_PYRAMIDBUILDER_H
#define VANDRI_MAPS_PYRAMIDBUILDER_H

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

class MapRowReader;

/// Writes the pyramid file (PyramidFile) of a map read by a MapRowReader:
/// the map is read a band of rows at a time on the calling thread while the
/// band before it is written and reduced to the smaller levels on all cores,
/// so that memory stays at a few bands whatever the map's size. The file is
/// written under a temporary name beside `path`, checksummed, flushed to the
/// disk and renamed to it when it is complete; on any failure the temporary
/// file is removed.
class PyramidBuilder
{
public:
    /// What to make.
    struct Job {
        QString path;                 ///< the pyramid file to make
        QByteArray key;               ///< the map's key, kept in the header
        QString source;               ///< the map file, named in the header
        bool clouds = false;          ///< apply MapImage's cloud rule to the map first
        const std::atomic<bool>* cancel = nullptr;   ///< set: stop soon and fail
        int threads = 1;              ///< cores to reduce on
    };

    /// Why a build failed.
    struct Failure {
        QByteArray message;        ///< without the map's name
        bool mapDamaged = false;   ///< the map file is cut short or corrupt (not the cache's fault)
    };
    /// Builds the file; why, when it fails.
    static std::optional<Failure> build(MapRowReader& reader, const Job& job);

    /// A new temporary name for a build of `path` by this process:
    /// PATH.part-PID-N.
    static QString temporaryPath(const QString& path);

    /// Rows of the map read at a time.
    static constexpr int kBandRows = 64;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MARKERS_MARKERLIST_H
#define VANDRI_MARKERS_MARKERLIST_H

#include "markers/location.h"

#include <QByteArray>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

/// The places of a run, in the order they were appended. The list owns its
/// entries: clearing or destroying it deletes them.
///
/// A marker file has one place a line: LATITUDE LONGITUDE "NAME" color=COLOUR
/// (degrees, north and east positive; the colour is optional and red by
/// default). Blank lines and lines starting with "#" are ignored. A line is
/// read as UTF-8, or as Latin-1 when it is no valid UTF-8; a UTF-8
/// byte-order mark at the start of the file is skipped.
class MarkerList
{
    using Entries = std::vector<std::unique_ptr<Location>>;

public:
    /// Iterates the entries as Location* from first to last.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Location*;
        using difference_type = std::ptrdiff_t;
        using pointer = Location* const*;
        using reference = Location*;

        explicit const_iterator(Entries::const_iterator it) : it(it) {}
        Location* operator*() const { return it->get(); }
        const_iterator& operator++() { ++it; return *this; }
        bool operator!=(const const_iterator& other) const { return it != other.it; }
        bool operator==(const const_iterator& other) const { return it == other.it; }

    private:
        Entries::const_iterator it;
    };

    MarkerList() = default;
    MarkerList(const MarkerList&) = delete;
    MarkerList& operator=(const MarkerList&) = delete;

    /// Appends `location`; the list takes ownership.
    void append(Location* location);
    /// The number of places.
    int count() const;
    /// Deletes every place.
    void clear();
    const_iterator begin() const { return const_iterator(entries.begin()); }
    const_iterator end() const { return const_iterator(entries.end()); }

    /// Reads the marker file at `path` (used as given) and appends its places.
    /// Returns false, printing nothing, when the file cannot be opened, and
    /// false after "Syntax error in marker file ..." on standard error when a
    /// place line lacks a field or its colour is no colour (see
    /// MarkerColor::fromString); reading stops there, and places read
    /// before the error stay.
    bool loadMarkerFile(const char* path);

    /// Reads marker-file text as loadMarkerFile does after opening the file;
    /// `path` names the file in the syntax-error message.
    bool readMarkerText(const QByteArray& data, const char* path);

private:
    /// Reads one trimmed, non-comment line; false on a syntax error.
    bool readPlaceLine(const QByteArray& line);

    Entries entries;
};

#endif

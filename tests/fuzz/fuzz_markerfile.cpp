// SPDX-License-Identifier: GPL-2.0-or-later
// The marker-file reader on any bytes: places are appended or a syntax error
// is reported, and every place has finite coordinates.
#include "markers/markerlist.h"

#include <cmath>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // The syntax-error messages go nowhere while the reader runs; the
    // fuzzer's own reports still reach standard error.
    static const int devnull = open("/dev/null", O_WRONLY);
    static const int savedStderr = dup(2);
    MarkerList list;
    dup2(devnull, 2);
    list.readMarkerText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), "fuzz");
    dup2(savedStderr, 2);
    for (Location* loc : list)
        if (!std::isfinite(loc->getLatitude()) || !std::isfinite(loc->getLongitude()))
            std::abort();
    return 0;
}

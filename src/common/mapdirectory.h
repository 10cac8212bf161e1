#ifndef VANDRI_COMMON_MAPDIRECTORY_H
#define VANDRI_COMMON_MAPDIRECTORY_H

/// Where maps and marker files are looked up, relative to the working
/// directory.
inline constexpr const char* kMapDirectory = "./maps";

#endif

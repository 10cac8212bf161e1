#ifndef VANDRI_APP_HELPTEXT_H
#define VANDRI_APP_HELPTEXT_H

/// The fixed texts of the usage synopsis and the help (Latin-1). Each entry
/// is a printf format: the synopsis takes the program name for its "%s", the
/// help blocks take no arguments (so "%%" prints "%").
namespace helptext {

extern const char* const kVersion;
extern const char* const kUsageHeader;    ///< takes the version
extern const char* const kUsageLines[];   ///< the synopsis, one line each
extern const int kUsageLineCount;
extern const char* const kHelpHeader;     ///< takes the version
extern const char* const kHelpBlocks[];   ///< one block per switch or group
extern const int kHelpBlockCount;

} // namespace helptext

#endif

#ifndef VANDRI_TESTS_DISPLAY_XVFBENV_H
#define VANDRI_TESTS_DISPLAY_XVFBENV_H

#include "support/xvfb.h"

constexpr int kRootWidth = 320;
constexpr int kRootHeight = 240;

/// The server the whole test program runs on.
extern testsupport::Xvfb* g_xvfb;

#endif

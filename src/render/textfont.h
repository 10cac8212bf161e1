// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_TEXTFONT_H
#define VANDRI_RENDER_TEXTFONT_H

#include <QFont>

namespace render {

/// The font of the label and of the places' names: "helvetica", bold, 12
/// points times `textScale`, without anti-aliasing, so that the composites
/// the text is drawn into hold exactly the colours they are made of.
QFont textFont(double textScale = 1.0);

/// Starts reading the system's font configuration (fontconfig's
/// configuration files and font caches: most of the font set-up, and the
/// part of it the toolkit shares between threads) on a thread of its own,
/// once a process, so that it goes on beside the start-up.
void startFontConfiguration();

/// Loads that font and draws with it once, so that the first frame with text
/// does not wait for the font set-up; first waits for the font configuration
/// (started here if it was not). Safe on any thread (it draws into an image
/// of its own); meant for one beside the start-up.
void prepareTextFont(double textScale = 1.0);

} // namespace render

#endif

#ifndef VANDRI_RENDER_TEXTFONT_H
#define VANDRI_RENDER_TEXTFONT_H

#include <QFont>

namespace render {

/// The font of the label and of the places' names: "helvetica", bold, 12
/// points times `textScale`, without anti-aliasing, so that the composites
/// the text is drawn into hold exactly the colours they are made of.
QFont textFont(double textScale = 1.0);

/// Loads that font and draws with it once, so that the first frame with text
/// does not wait for the font set-up. Safe on any thread (it draws into an
/// image of its own); meant for one beside the start-up.
void prepareTextFont(double textScale = 1.0);

} // namespace render

#endif

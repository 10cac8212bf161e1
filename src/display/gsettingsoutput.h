// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_GSETTINGSOUTPUT_H
#define VANDRI_DISPLAY_GSETTINGSOUTPUT_H

#include "display/framefileoutput.h"

#include <QString>
#include <QStringList>

/// The background of the desktops configured through gsettings (GNOME and
/// its kin, Cinnamon, MATE): one picture of the whole desktop, zoomed onto
/// a single screen, spanned across several.
class GsettingsOutput : public FrameFileOutput
{
public:
    /// The settings one desktop reads its background from.
    struct Schema {
        QString schema;        ///< e.g. org.gnome.desktop.background
        QStringList keys;      ///< the keys that name the picture, in this order
        bool asUri = true;     ///< whether they take a file:// URI (else a path)
    };

    static Schema gnome();
    static Schema cinnamon();
    static Schema mate();

    /// Writes the composed picture into `directory`.
    GsettingsOutput(const QString& directory, Schema schema);

protected:
    /// Names the file in every key; picture-options when its value changes
    /// (the first frame, a change between one screen and several).
    bool showFiles(const DesktopFrames& frames, const QStringList& files) override;

private:
    bool set(const QString& key, const QString& value);

    Schema schema;
    QString optionsSet;   // the picture-options value set last
};

#endif

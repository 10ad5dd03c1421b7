#pragma once

#include <QString>

namespace brantel {

// The colour set of the diff views: ten colour names that QColor and style sheets accept.
struct Theme {
    QString textColor;
    QString backgroundColor;
    QString diffHeaderBackground;
    QString fileHeaderBackground;
    QString hunkHeaderBackground;
    QString lineBackground;
    QString removedColor;
    QString addedColor;
    QString hunkColor;
    QString contextColor;
};

} // namespace brantel

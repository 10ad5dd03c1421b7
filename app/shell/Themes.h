#pragma once

#include "Theme.h"

class QWidget;

namespace brantel {

// The diff views' colours, shared by every diff view of the program.
extern const Theme defaultDiffTheme;

// Application themes: each replaces the application's style sheet completely. The dark and
// dark-blue themes also set the Fusion style and the dark palette; black and white keep the
// style and palette already in force.
void applyDarkXTheme();
void applyDarkTheme();
void applyBlackTheme();
void applyWhiteTheme();

// Resizes the widget by its logical horizontal DPI over referenceDpi; returns that factor.
float resizeForDpi(QWidget* widget, float referenceDpi);

// Device pixel ratio times logical DPI over referenceDpi of the widget's screen (the first
// screen for a null widget), at least minimum. Without any screen the last factor computed
// (initially 1) is returned.
float screenScaleFactor(QWidget* widget, float referenceDpi, float minimum);

} // namespace brantel

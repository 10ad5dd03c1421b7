#pragma once

#include <QSurfaceFormat>

namespace brantel {

// The format the program's OpenGL widgets ask for: the default one with 16 samples. Only the
// widgets take the samples (they draw into multisampled frame buffer objects); the shared
// context and the windows that compose the widgets stay single-sampled, for a 16-sample window
// surface holds sixteen times the window's pixels and changes nothing on the screen. Inline, so
// that the libraries of the engine-only build that draw with OpenGL need no shell library.
inline QSurfaceFormat openGLWidgetFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(16);
    return format;
}

} // namespace brantel

/*
 * Copies the default surface format and asks for 16 samples.
 */
#include "OpenGLWidgetFormat.h"

namespace brantel {

QSurfaceFormat openGLWidgetFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(16);
    return format;
}

} // namespace brantel

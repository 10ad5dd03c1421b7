/*
 * Resolves OpenGL functions by name through Qt's current context; callers cast the result before
 * calling it.
 */
#include "GLProcAddress.h"

#include <QOpenGLContext>

namespace Platform {

GLProc glProcAddress(const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !name)
        return nullptr;
    return reinterpret_cast<GLProc>(context->getProcAddress(name));
}

} // namespace Platform

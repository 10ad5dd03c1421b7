#pragma once

namespace Platform {

using GLProc = void (*)();

// The address of an OpenGL entry point in the context current on this thread, or null
// without a current context. Some drivers (GLX) hand out an address for any name: whether
// the driver really offers the function is the caller's question, answered from the version
// and extension texts.
GLProc glProcAddress(const char* name);

} // namespace Platform

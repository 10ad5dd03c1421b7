#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace Vantorel {

class OpenGLInfo;

// The extension entry points the OpenGL device calls, fetched by name when a device is
// made; null until then, and null for every function the driver does not offer.
namespace gl {

extern PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffersEXT;
extern PFNGLBINDFRAMEBUFFEREXTPROC bindFramebufferEXT;
extern PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffersEXT;
extern PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffersEXT;
extern PFNGLBINDRENDERBUFFEREXTPROC bindRenderbufferEXT;
extern PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffersEXT;
extern PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorageEXT;
extern PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC renderbufferStorageMultisampleEXT;
extern PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC getRenderbufferParameterivEXT;
extern PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbufferEXT;
extern PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebufferTexture2DEXT;
extern PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatusEXT;
extern PFNGLBLITFRAMEBUFFEREXTPROC blitFramebufferEXT;

extern PFNGLACTIVETEXTUREPROC activeTexture;
extern PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture;
extern PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTextureARB;
extern PFNGLMULTITEXCOORD2FARBPROC multiTexCoord2fARB;
extern PFNGLTEXIMAGE3DPROC texImage3D;

extern PFNGLGENBUFFERSPROC genBuffers;
extern PFNGLBINDBUFFERPROC bindBuffer;
extern PFNGLBUFFERDATAPROC bufferData;
extern PFNGLDELETEBUFFERSPROC deleteBuffers;

extern PFNGLCREATESHADERPROC createShader;
extern PFNGLSHADERSOURCEARBPROC shaderSourceARB;
extern PFNGLCOMPILESHADERARBPROC compileShaderARB;
extern PFNGLGETSHADERIVPROC getShaderiv;
extern PFNGLGETSHADERINFOLOGPROC getShaderInfoLog;
extern PFNGLCREATEPROGRAMPROC createProgram;
extern PFNGLATTACHSHADERPROC attachShader;
extern PFNGLLINKPROGRAMPROC linkProgram;
extern PFNGLGETPROGRAMIVPROC getProgramiv;
extern PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog;
extern PFNGLDELETEPROGRAMPROC deleteProgram;
extern PFNGLUSEPROGRAMPROC useProgram;
extern PFNGLGETUNIFORMLOCATIONPROC getUniformLocation;
extern PFNGLUNIFORM1IARBPROC uniform1iARB;
extern PFNGLUNIFORM1FARBPROC uniform1fARB;
extern PFNGLUNIFORM3FARBPROC uniform3fARB;

// Fetches every entry point the driver offers (by its version or extension texts), logging
// "Function %s %p\n" for each fetch; nothing at all on an OpenGL 1.1 driver. Returns the
// number of pointers kept.
int loadEntryPoints(const OpenGLInfo& info);
// How many fetched pointers are kept whose name ends in the suffix (e.g. "NV").
int keptWithSuffix(const char* suffix);

} // namespace gl
} // namespace Vantorel

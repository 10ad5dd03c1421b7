/*
 * Resolves OpenGL functions at run time into the global pointers that the renderer calls through.
 * loadEntryPoints clears the pointers, walks a table of names, asks the driver for those that its
 * version or extensions offer, and records each name that yielded an address. keptWithSuffix then
 * counts those recorded names by their ending. The pointers, the name list and its count are
 * process-wide and describe the latest load only, so loadEntryPoints must run before anything
 * calls through a pointer or asks for a count.
 */
#include "GLEntryPoints.h"

#include "GLProcAddress.h"
#include "Log.h"
#include "OpenGLInfo.h"

#include <cstring>

namespace Vantorel::gl {

// The pointers are null until loadEntryPoints runs, and stay null where the driver does not offer
// the function, so callers must test them before use. The framebuffer and renderbuffer group
// depends on GL_EXT_framebuffer_object, apart from the multisample storage and blit functions,
// which have extensions of their own.
PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffersEXT = nullptr;
PFNGLBINDFRAMEBUFFEREXTPROC bindFramebufferEXT = nullptr;
PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffersEXT = nullptr;
PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffersEXT = nullptr;
PFNGLBINDRENDERBUFFEREXTPROC bindRenderbufferEXT = nullptr;
PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffersEXT = nullptr;
PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorageEXT = nullptr;
// Comes from GL_EXT_framebuffer_multisample, so it can be null while the plain
// renderbufferStorageEXT is set.
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC renderbufferStorageMultisampleEXT = nullptr;
PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC getRenderbufferParameterivEXT = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbufferEXT = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebufferTexture2DEXT = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatusEXT = nullptr;
// Has no row in the table: loadEntryPoints clears and fetches it separately under
// GL_EXT_framebuffer_blit. A multisampled target needs this as well as the multisample storage
// function, and either can be missing without the other.
PFNGLBLITFRAMEBUFFEREXTPROC blitFramebufferEXT = nullptr;
// Filled from the core 1.3 name only. The glActiveTextureARB row has no target, so a driver that
// offers just the ARB extension leaves this null.
PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
// This pointer and the next have the same type but are filled by different routes, core 1.3 here
// and GL_ARB_multitexture there, so one may be null while the other is set.
PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture = nullptr;
PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTextureARB = nullptr;
PFNGLMULTITEXCOORD2FARBPROC multiTexCoord2fARB = nullptr;
PFNGLTEXIMAGE3DPROC texImage3D = nullptr;
// The four buffer functions need core 1.5. Their ARB counterparts are looked up and counted but
// stored nowhere, so GL_ARB_vertex_buffer_object alone does not set these.
PFNGLGENBUFFERSPROC genBuffers = nullptr;
PFNGLBINDBUFFERPROC bindBuffer = nullptr;
PFNGLBUFFERDATAPROC bufferData = nullptr;
PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
// The shader functions mix two sources. Those without a suffix need core 2.0, while the ones
// ending in ARB need GL_ARB_shader_objects to be listed, whatever the version. Testing
// createShader therefore says nothing about shaderSourceARB or compileShaderARB.
PFNGLCREATESHADERPROC createShader = nullptr;
PFNGLSHADERSOURCEARBPROC shaderSourceARB = nullptr;
PFNGLCOMPILESHADERARBPROC compileShaderARB = nullptr;
PFNGLGETSHADERIVPROC getShaderiv = nullptr;
PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = nullptr;
PFNGLCREATEPROGRAMPROC createProgram = nullptr;
PFNGLATTACHSHADERPROC attachShader = nullptr;
PFNGLLINKPROGRAMPROC linkProgram = nullptr;
PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = nullptr;
PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
PFNGLUSEPROGRAMPROC useProgram = nullptr;
PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
// The uniform setters come from GL_ARB_shader_objects although getUniformLocation above is core
// 2.0, so code that sets a uniform depends on both being offered.
PFNGLUNIFORM1IARBPROC uniform1iARB = nullptr;
PFNGLUNIFORM1FARBPROC uniform1fARB = nullptr;
PFNGLUNIFORM3FARBPROC uniform3fARB = nullptr;

namespace {

// One row of the fetch table: what to ask the driver for, the conditions under which to ask, and
// where to put the answer. A new function needs a row here as well as its pointer above.
struct EntryPoint {
    // The exact name passed to the driver, and the one keptWithSuffix matches. It is a string
    // literal, so keptNames can hold the bare pointer without copying.
    const char* name;
    // The three vertex-array names are logged with the suffix the engine has always shown.
    const char* loggedName;
    // The core version (major * 10 + minor) that offers the function, 0 for none.
    int coreVersion;
    // Null when only the core version can offer the function. When a row has both, as the
    // vertex-array rows do, either one is enough.
    const char* extension;
    // Null for a function that is looked up, logged and counted but that nothing calls through.
    // The cast lets one table fill pointers of many types; each must be cast back to its own type
    // for the call, which declaring the globals with their real types ensures.
    Platform::GLProc* target;
};

// In fetch order; some names appear twice, as they always have in the log.
const EntryPoint entryPoints[] = {
    {"glDeleteRenderbuffersEXT", "glDeleteRenderbuffersEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&deleteRenderbuffersEXT)},
    {"glBindFramebufferEXT", "glBindFramebufferEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&bindFramebufferEXT)},
    {"glBindRenderbufferEXT", "glBindRenderbufferEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&bindRenderbufferEXT)},
    {"glGenRenderbuffersEXT", "glGenRenderbuffersEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&genRenderbuffersEXT)},
    {"glGenFramebuffersEXT", "glGenFramebuffersEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&genFramebuffersEXT)},
    {"glRenderbufferStorageEXT", "glRenderbufferStorageEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&renderbufferStorageEXT)},
    {"glCheckFramebufferStatusEXT", "glCheckFramebufferStatusEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&checkFramebufferStatusEXT)},
    {"glFramebufferRenderbufferEXT", "glFramebufferRenderbufferEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&framebufferRenderbufferEXT)},
    {"glFramebufferTexture2DEXT", "glFramebufferTexture2DEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&framebufferTexture2DEXT)},
    {"glDeleteFramebuffersEXT", "glDeleteFramebuffersEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&deleteFramebuffersEXT)},
    {"glRenderbufferStorageEXT", "glRenderbufferStorageEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&renderbufferStorageEXT)},
    {"glFramebufferRenderbufferEXT", "glFramebufferRenderbufferEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&framebufferRenderbufferEXT)},
    {"glFramebufferTexture2DEXT", "glFramebufferTexture2DEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&framebufferTexture2DEXT)},
    {"glRenderbufferStorageMultisampleEXT", "glRenderbufferStorageMultisampleEXT", 0, "GL_EXT_framebuffer_multisample", reinterpret_cast<Platform::GLProc*>(&renderbufferStorageMultisampleEXT)},
    {"glGetRenderbufferParameterivEXT", "glGetRenderbufferParameterivEXT", 0, "GL_EXT_framebuffer_object", reinterpret_cast<Platform::GLProc*>(&getRenderbufferParameterivEXT)},
    {"glActiveStencilFaceEXT", "glActiveStencilFaceEXT", 0, "GL_EXT_stencil_two_side", nullptr},
    {"glActiveTexture", "glActiveTexture", 13, nullptr, reinterpret_cast<Platform::GLProc*>(&activeTexture)},
    {"glActiveTextureARB", "glActiveTextureARB", 0, "GL_ARB_multitexture", nullptr},
    {"glTexImage3D", "glTexImage3D", 12, nullptr, reinterpret_cast<Platform::GLProc*>(&texImage3D)},
    {"glClientActiveTexture", "glClientActiveTexture", 13, nullptr, reinterpret_cast<Platform::GLProc*>(&clientActiveTexture)},
    {"glClientActiveTextureARB", "glClientActiveTextureARB", 0, "GL_ARB_multitexture", reinterpret_cast<Platform::GLProc*>(&clientActiveTextureARB)},
    {"glMultiTexCoord2fARB", "glMultiTexCoord2fARB", 0, "GL_ARB_multitexture", reinterpret_cast<Platform::GLProc*>(&multiTexCoord2fARB)},
    {"glGenProgramsARB", "glGenProgramsARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glBindProgramARB", "glBindProgramARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glDeleteProgramsARB", "glDeleteProgramsARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glProgramStringARB", "glProgramStringARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glProgramEnvParameter4fARB", "glProgramEnvParameter4fARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glProgramEnvParameter4fvARB", "glProgramEnvParameter4fvARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glProgramLocalParameter4fARB", "glProgramLocalParameter4fARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glProgramLocalParameter4fvARB", "glProgramLocalParameter4fvARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glGenProgramsNV", "glGenProgramsNV", 0, "GL_NV_vertex_program", nullptr},
    {"glBindProgramNV", "glBindProgramNV", 0, "GL_NV_vertex_program", nullptr},
    {"glDeleteProgramsNV", "glDeleteProgramsNV", 0, "GL_NV_vertex_program", nullptr},
    {"glLoadProgramNV", "glLoadProgramNV", 0, "GL_NV_vertex_program", nullptr},
    {"glProgramNamedParameter4fNV", "glProgramNamedParameter4fNV", 0, "GL_NV_vertex_program", nullptr},
    {"glProgramNamedParameter4fvNV", "glProgramNamedParameter4fvNV", 0, "GL_NV_vertex_program", nullptr},
    {"glEnableVertexAttribArrayARB", "glEnableVertexAttribArrayARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glVertexAttribPointerARB", "glVertexAttribPointerARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glDisableVertexAttribArrayARB", "glDisableVertexAttribArrayARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glVertexAttrib4fvARB", "glVertexAttrib4fvARB", 0, "GL_ARB_vertex_program", nullptr},
    {"glGenBuffersARB", "glGenBuffersARB", 0, "GL_ARB_vertex_buffer_object", nullptr},
    {"glBindBufferARB", "glBindBufferARB", 0, "GL_ARB_vertex_buffer_object", nullptr},
    {"glBufferDataARB", "glBufferDataARB", 0, "GL_ARB_vertex_buffer_object", nullptr},
    {"glDeleteBuffersARB", "glDeleteBuffersARB", 0, "GL_ARB_vertex_buffer_object", nullptr},
    {"glGenBuffers", "glGenBuffers", 15, nullptr, reinterpret_cast<Platform::GLProc*>(&genBuffers)},
    {"glBindBuffer", "glBindBuffer", 15, nullptr, reinterpret_cast<Platform::GLProc*>(&bindBuffer)},
    {"glBufferData", "glBufferData", 15, nullptr, reinterpret_cast<Platform::GLProc*>(&bufferData)},
    {"glDeleteBuffers", "glDeleteBuffers", 15, nullptr, reinterpret_cast<Platform::GLProc*>(&deleteBuffers)},
    {"glGenQueriesARB", "glGenQueriesARB", 0, "GL_ARB_occlusion_query", nullptr},
    {"glDeleteQueriesARB", "glDeleteQueriesARB", 0, "GL_ARB_occlusion_query", nullptr},
    {"glBeginQueryARB", "glBeginQueryARB", 0, "GL_ARB_occlusion_query", nullptr},
    {"glEndQueryARB", "glEndQueryARB", 0, "GL_ARB_occlusion_query", nullptr},
    {"glGetQueryObjectuivARB", "glGetQueryObjectuivARB", 0, "GL_ARB_occlusion_query", nullptr},
    {"glCreateProgramObjectARB", "glCreateProgramObjectARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glCreateShaderObjectARB", "glCreateShaderObjectARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glShaderSourceARB", "glShaderSourceARB", 0, "GL_ARB_shader_objects", reinterpret_cast<Platform::GLProc*>(&shaderSourceARB)},
    {"glCompileShaderARB", "glCompileShaderARB", 0, "GL_ARB_shader_objects", reinterpret_cast<Platform::GLProc*>(&compileShaderARB)},
    {"glAttachObjectARB", "glAttachObjectARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glDeleteObjectARB", "glDeleteObjectARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glBindAttribLocationARB", "glBindAttribLocationARB", 0, "GL_ARB_vertex_shader", nullptr},
    {"glLinkProgramARB", "glLinkProgramARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glGetInfoLogARB", "glGetInfoLogARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glGetObjectParameterivARB", "glGetObjectParameterivARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glValidateProgramARB", "glValidateProgramARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUseProgramObjectARB", "glUseProgramObjectARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUseProgram", "glUseProgram", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&useProgram)},
    {"glGetUniformLocationARB", "glGetUniformLocationARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUniform1iARB", "glUniform1iARB", 0, "GL_ARB_shader_objects", reinterpret_cast<Platform::GLProc*>(&uniform1iARB)},
    {"glUniform1fARB", "glUniform1fARB", 0, "GL_ARB_shader_objects", reinterpret_cast<Platform::GLProc*>(&uniform1fARB)},
    {"glUniform1fvARB", "glUniform1fvARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUniform2fARB", "glUniform2fARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUniform2fvARB", "glUniform2fvARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUniform3fARB", "glUniform3fARB", 0, "GL_ARB_shader_objects", reinterpret_cast<Platform::GLProc*>(&uniform3fARB)},
    {"glUniform3fvARB", "glUniform3fvARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUniform4fARB", "glUniform4fARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUniform4fvARB", "glUniform4fvARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUniformMatrix3fvARB", "glUniformMatrix3fvARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glUniformMatrix4fvARB", "glUniformMatrix4fvARB", 0, "GL_ARB_shader_objects", nullptr},
    {"glBindVertexArray", "glBindVertexArrayAPPLE", 30, "GL_ARB_vertex_array_object", nullptr},
    {"glDeleteVertexArrays", "glDeleteVertexArraysAPPLE", 30, "GL_ARB_vertex_array_object", nullptr},
    {"glGenVertexArrays", "glGenVertexArraysAPPLE", 30, "GL_ARB_vertex_array_object", nullptr},
    {"glAttachShader", "glAttachShader", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&attachShader)},
    {"glCompileShader", "glCompileShader", 20, nullptr, nullptr},
    {"glCreateProgram", "glCreateProgram", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&createProgram)},
    {"glCreateShader", "glCreateShader", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&createShader)},
    {"glDeleteProgram", "glDeleteProgram", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&deleteProgram)},
    {"glDeleteShader", "glDeleteShader", 20, nullptr, nullptr},
    {"glDetachShader", "glDetachShader", 20, nullptr, nullptr},
    {"glGetAttribLocation", "glGetAttribLocation", 20, nullptr, nullptr},
    {"glGetProgramInfoLog", "glGetProgramInfoLog", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&getProgramInfoLog)},
    {"glGetProgramiv", "glGetProgramiv", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&getProgramiv)},
    {"glGetShaderInfoLog", "glGetShaderInfoLog", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&getShaderInfoLog)},
    {"glGetShaderiv", "glGetShaderiv", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&getShaderiv)},
    {"glLinkProgram", "glLinkProgram", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&linkProgram)},
    {"glUseProgram", "glUseProgram", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&useProgram)},
    {"glBindAttribLocation", "glBindAttribLocation", 20, nullptr, nullptr},
    {"glGetUniformLocation", "glGetUniformLocation", 20, nullptr, reinterpret_cast<Platform::GLProc*>(&getUniformLocation)},
    {"glUniformMatrix3fv", "glUniformMatrix3fv", 20, nullptr, nullptr},
    {"glUniformMatrix4fv", "glUniformMatrix4fv", 20, nullptr, nullptr},
    {"glUniform1i", "glUniform1i", 20, nullptr, nullptr},
    {"glDisableVertexAttribArray", "glDisableVertexAttribArray", 20, nullptr, nullptr},
    {"glUniform1f", "glUniform1f", 20, nullptr, nullptr},
    {"glUniform3fv", "glUniform3fv", 20, nullptr, nullptr},
    {"glUniform4fv", "glUniform4fv", 20, nullptr, nullptr},
    {"glValidateProgram", "glValidateProgram", 20, nullptr, nullptr},
};

// The pointers fetched and kept, with the names they came from, for keptWithSuffix.
const char* keptNames[sizeof entryPoints / sizeof entryPoints[0] + 1];
// The number of valid entries at the front of keptNames. The table loop adds at most one per row,
// so it cannot pass the end of the array, and names beyond it are left over from an earlier load.
int keptCount = 0;

// Decides whether a row may be looked up at all, since an address alone does not prove that the
// driver supports the function.
bool offered(const EntryPoint& entry, const OpenGLInfo& info) {
    // The version is split into its digits: 15 asks for at least 1.5 and 30 for at least 3.0. A
    // coreVersion of 0 skips the test, which any driver would otherwise pass as 0.0. The encoding
    // has room for a single minor digit.
    if (entry.coreVersion && info.atLeast(entry.coreVersion / 10, entry.coreVersion % 10))
        return true;
    // Reached when the version is too low or not given. On a 2.1 driver the glBindVertexArray row
    // fails the test for 3.0 but passes here if GL_ARB_vertex_array_object is listed. The
    // glActiveTexture row on a 1.2 driver has no extension to fall back on and is refused.
    return entry.extension && info.hasExtension(entry.extension);
}

} // namespace

// Fills the pointers and returns how many table rows gave an address. Rows without a target count
// too, and a name listed twice, such as glUseProgram, counts twice. The context that info
// describes should be current, because on some platforms, Windows among them, a function address
// belongs to the context it was fetched under. Calling it again for another context starts from
// nothing.
int loadEntryPoints(const OpenGLInfo& info) {
    // Resetting the count is enough to empty the list, and doing it before the early return makes
    // keptWithSuffix give 0 for a 1.1 context.
    keptCount = 0;
    // Everything is cleared before any lookup because the fetch loop skips a missing function
    // without touching its target. Without this pass, a pointer from an earlier context would
    // survive into one that lacks the function.
    for (const EntryPoint& entry : entryPoints)
        if (entry.target)
            *entry.target = nullptr;
    // The blit that resolves multisampled frame buffers, fetched beside the others.
    blitFramebufferEXT = nullptr;
    // A 1.1 context gets no lookups and no log lines, even for extensions it lists. The return
    // comes after the clearing, so all the pointers are null.
    if (info.major == 1 && info.minor == 1)
        return 0;
    // Table order sets the order of the log. A repeated row simply looks the same name up again
    // and stores the result in the same target.
    for (const EntryPoint& entry : entryPoints) {
        // GLX answers every name with an address: keep only what the driver offers.
        Platform::GLProc address = offered(entry, info) ? Platform::glProcAddress(entry.name) : nullptr;
        // Logged before the null test, so functions the driver does not offer also appear, with a
        // null address. The log alone uses loggedName.
        Log::infof("Function %s %p\n", entry.loggedName, reinterpret_cast<void*>(address));
        // The target is already null from the clearing pass, so a missing function needs no
        // further work.
        if (!address)
            continue;
        if (entry.target)
            *entry.target = address;
        // Outside the target test, so names that are only probed are recorded as well. The plain
        // name is stored, not the logged one: glBindVertexArray goes in without the APPLE ending
        // seen in the log.
        keptNames[keptCount++] = entry.name;
    }
    // Fetched outside the table, so the blit function is neither logged nor included in the
    // returned count or in keptNames.
    if (info.hasExtension("GL_EXT_framebuffer_blit"))
        blitFramebufferEXT =
            reinterpret_cast<PFNGLBLITFRAMEBUFFEREXTPROC>(Platform::glProcAddress("glBlitFramebufferEXT"));
    return keptCount;
}

// Counts the kept names that end in suffix, such as ARB or EXT, with case mattering. The answer
// covers the last loadEntryPoints call and is 0 before the first. Repeated rows count separately,
// so a kept glRenderbufferStorageEXT adds 2 for EXT. An empty suffix matches every kept name.
int keptWithSuffix(const char* suffix) {
    const size_t n = std::strlen(suffix);
    int count = 0;
    for (int i = 0; i < keptCount; ++i) {
        const size_t length = std::strlen(keptNames[i]);
        // The length test comes first because a name shorter than the suffix would put the start
        // of the comparison before the string. For glUniform1iARB and ARB, 14 - 3 = 11 characters
        // are skipped and the remaining ARB matches; glBindBuffer leaves fer and does not.
        if (length >= n && std::strcmp(keptNames[i] + length - n, suffix) == 0)
            ++count;
    }
    return count;
}

} // namespace Vantorel::gl

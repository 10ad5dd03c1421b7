// The OpenGL device's textures, pixel copies and frame buffers.
#include "GraphicsDeviceOpenGL.h"

#include "FrameBuffer.h"
#include "GLEntryPoints.h"
#include "Log.h"
#include "Texture.h"
#include "TextureData.h"

#include <GL/glu.h>

#include <cstring>

namespace Vantorel {

namespace {

// Engine pixel-format codes 1 to 10; 0 where a code has no format.
GLenum glFormatOf(int code) {
    // Slot 0 is filler so that the code itself is the index: code 4 reads GL_BGRA and code 10
    // reads GL_LUMINANCE_ALPHA.
    static const GLenum formats[11] = {0,        GL_RGB,  GL_RGBA,  GL_BGR,       GL_BGRA,           GL_RED,
                                       GL_GREEN, GL_BLUE, GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA};
    return code >= 1 && code <= 10 ? formats[code] : 0;
}

// The codes the raw uploads and texture data accept: 1, 2 and 5 to 10.
bool rawFormatAccepted(int code) {
    return code == 1 || code == 2 || (code >= 5 && code <= 10);
}

// Writes wrap even when it returns false, so callers can log the unknown mode and carry on with
// mirrored repeat.
bool wrapOf(unsigned mode, GLenum& wrap) {
    switch (mode) {
    case Texture::MirroredRepeat: wrap = GL_MIRRORED_REPEAT; return true;
    case Texture::Repeat: wrap = GL_REPEAT; return true;
    case Texture::ClampToEdge: wrap = GL_CLAMP_TO_EDGE; return true;
    default: wrap = GL_MIRRORED_REPEAT; return false;
    }
}

// One-row and one-column images count as 2D here: a 1D texture is never enabled, so it
// would not show.
bool targetOf(int dimensionality, GLenum& target) {
    // On false the target is left untouched, so callers have to stop there instead of using it.
    switch (dimensionality) {
    case 1:
    case 2: target = GL_TEXTURE_2D; return true;
    case 3: target = GL_TEXTURE_3D; return true;
    default: return false;
    }
}

bool powerOfTwoSide(int side) {
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
    // The lower bound comes first because 0 would pass the bit test.
    return side >= 1 && side <= 32768 && (side & (side - 1)) == 0;
}

// GL can hold several error flags at once, and each glGetError call clears only one. The limit of
// 64 ends the loop even if the calls keep reporting an error, as they can without a current
// context.
void drainGlErrors() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Sends level 0 to whatever texture is bound to the target. The channel count goes in as the
// internal format, which legacy GL accepts as a number of components, and the pixel format is the
// one upload stored in the data earlier.
void specifyImage(GLenum target, const TextureData& data) {
    const int dimensionality = data.dimensionality();
    if (dimensionality == 3) {
        // The entry point can be null; a 3D image is then skipped without a message.
        if (gl::texImage3D)
            gl::texImage3D(target, 0, data.channels(), data.width(), data.height(), data.bits(), 0,
                           data.devicePixelFormat(), GL_UNSIGNED_BYTE, data.pixels());
        return;
    }
    glTexImage2D(target, 0, data.channels(), data.width(), data.height(), 0, data.devicePixelFormat(),
                 GL_UNSIGNED_BYTE, data.pixels());
}

} // namespace

// Makes the texture current for drawing: it uploads on first use, counts the bind, selects the
// unit and loads the texture matrix. Data with its own texture object is then just bound, and
// other data has its image sent again.
void GraphicsDeviceOpenGL::enable(Texture& texture, int unit) {
    TextureData* data = texture.data();
    if (!data) {
        Log::errorf("GraphicsDeviceOpenGL::enable => Texture->texture is NULL\n");
        return;
    }
    // Data without a texture object keeps name 0 after its upload, so the name alone cannot tell
    // whether the upload was done. The device record shows it, and testing both keeps such data
    // from going through upload on each enable.
    if (data->deviceTextureId() == 0 && !data->deviceTextureData() && !upload(texture))
        return;
    const unsigned id = data->deviceTextureId();
    stats.textureBinds += 1;
    // bindsPerTexture has 2048 slots, so larger names must not index it.
    const bool counted = id < 2048;
    // Name 0 counts as a first bind each time, because that image is sent again below. A 256 x 256
    // image with 4 channels then adds 262144 bytes per enable, while a named texture adds them
    // once.
    if (id == 0 || (counted && stats.bindsPerTexture.get(int(id)) == 0)) {
        stats.textureFirstBinds += 1;
        stats.textureBytes += std::uint32_t(data->width() * data->height() * data->channels());
    }
    if (counted)
        stats.bindsPerTexture.get(int(id)) += 1;
    // A negative unit means the unit that is already active. This comes before the enable and the
    // matrix calls because both act on the active unit.
    if (gl::activeTexture && unit >= 0)
        gl::activeTexture(GL_TEXTURE0 + GLenum(unit));
    glEnable(GL_TEXTURE_2D);
    if (texture.hasTransform()) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        // The matrix calls multiply on the right, so a coordinate is moved first and scaled
        // afterwards: with scale 2 and offset 0.25, 0.5 becomes (0.5 + 0.25) * 2 = 1.5.
        glScalef(texture.scale().x, texture.scale().y, texture.scale().z);
        glTranslatef(texture.offset().x, texture.offset().y, texture.offset().z);
        // Later matrix calls would change the texture matrix if the mode stayed at GL_TEXTURE.
        glMatrixMode(GL_MODELVIEW);
    }
    GLenum target = GL_TEXTURE_2D;
    GLenum wrap = GL_MIRRORED_REPEAT;
    // The record holds the target and wrap chosen at upload. Without one, as after an upload of
    // empty data, both are worked out again from the texture.
    if (auto* record = dynamic_cast<GDTextureDataGL*>(data->deviceTextureData())) {
        target = record->target;
        wrap = record->wrap;
    } else {
        if (!targetOf(data->dimensionality(), target)) {
            Log::errorf("invalid dimensionality %d for texture %s\n", data->dimensionality(),
                        orEmpty(texture.name()));
            return;
        }
        if (!wrapOf(texture.wrapMode(), wrap))
            Log::errorf("invalid wrap mode %u for texture %s\n", texture.wrapMode(), orEmpty(texture.name()));
    }
    if (data->textureObject()) {
        glBindTexture(target, id);
        return;
    }
    // Data without an object shares the default texture 0, where another texture may have left its
    // image. The whole image and its wrap modes are therefore specified again on each enable.
    glBindTexture(GL_TEXTURE_2D, 0);
    specifyImage(target, *data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
}

void GraphicsDeviceOpenGL::disable(Texture& texture, int unit) {
    if (gl::activeTexture && unit >= 0) {
        gl::activeTexture(GL_TEXTURE0 + GLenum(unit));
        glDisable(GL_TEXTURE_2D);
        // Unit 0 becomes active again, so the glDisable below switches off 2D texturing there too,
        // and later calls that name no unit work on unit 0.
        gl::activeTexture(GL_TEXTURE0);
    }
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (texture.hasTransform()) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
}

// Settles the pixel format first, then the target and wrap, then the texture name, and sends the
// image last. Format and dimensionality are checked before a name is generated, so a refusal there
// leaves no GL object behind.
bool GraphicsDeviceOpenGL::upload(Texture& texture) {
    TextureData* data = texture.data();
    const char* name = orEmpty(texture.name());
    if (!data) {
        message.format("GraphicsDeviceOpenGL::upload texture %s has null data\n", name);
        Log::error(message);
        return false;
    }
    // Data that already has a name is not sent again, even if its pixels changed; clear(Texture&)
    // puts the name back to 0.
    if (data->deviceTextureId() != 0)
        return true;
    const Str fileName = data->getFileName();
    // Missing pixels are logged but count as success, and neither a record nor a name is stored,
    // so true does not prove that an image reached GL.
    if (!data->hasPixels()) {
        Log::errorf("GraphicsDeviceOpenGL::upload texture data for %s is empty\n", name);
        return true;
    }
    GLenum format = 0;
    // An explicit format code takes precedence, and 0 means the channel count decides. Two
    // channels have no default and need a code; a single channel is taken as alpha, not as
    // luminance.
    if (data->formatCode() != 0) {
        if (!rawFormatAccepted(data->formatCode())) {
            message.format("Unsoported target format %d for texture %s with %d components\n", data->formatCode(),
                           orEmpty(fileName), data->channels());
            Log::error(message);
            return false;
        }
        format = glFormatOf(data->formatCode());
    } else {
        switch (data->channels()) {
        case 1: format = GL_ALPHA; break;
        case 3: format = GL_RGB; break;
        case 4: format = GL_RGBA; break;
        default:
            message.format("Unknown format for texture %s with %d components\n", orEmpty(fileName), data->channels());
            Log::error(message);
            return false;
        }
    }
    // specifyImage reads the format back from the data, both below and on later enables, so it has
    // to be stored before any image is sent.
    data->setDevicePixelFormat(format);

    // The record belongs to this function until setDeviceTextureData hands it to the data, so the
    // failure path in between deletes it.
    GDTextureDataGL* record = new GDTextureDataGL;
    if (!targetOf(data->dimensionality(), record->target)) {
        message.format("Unknown dimensionality %d for texture %s\n", data->dimensionality(), name);
        Log::error(message);
        delete record;
        return false;
    }
    // An unknown wrap mode does not stop the upload, since wrapOf has already filled in mirrored
    // repeat.
    if (!wrapOf(texture.wrapMode(), record->wrap))
        Log::errorf("Unknown mode %u for texture repetition %s\n", texture.wrapMode(), name);
    record->pixelType = GL_UNSIGNED_BYTE;
    data->setDeviceTextureData(record);

    if (data->textureObject()) {
        if (!powerOfTwoSide(data->height()))
            Log::warningf("Graphics binding texture '%s': with non standard resolution %d %d\n", name, data->width(),
                          data->height());
        GLuint id = 0;
        glGenTextures(1, &id);
        data->setDeviceTextureId(id);
        Log::debugf("Binding texture at position %u %s\n", id, name);
        // Filters, wrap modes and images apply to the bound texture, so the new name is bound
        // before any of them is set.
        glBindTexture(record->target, id);
    } else {
        // The name stays 0 here, which is what makes enable send the image again later.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    stats.textureUploads += 1;
    stats.textureUploadBytes += std::uint32_t(data->getSize());

    if (data->mipmaps() && mipmapEnabled) {
        // A negative bias picks sharper levels: a computed level of 2.0 is sampled at 1.5. This is
        // state of the texture unit, not of the texture, so it stays in force for whatever is
        // drawn with that unit next.
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -0.5f);
        int result = 0;
        if (data->dimensionality() == 3) {
            Log::warningf("TextureData dimension type 3D requires glu version 1.3 or greater\n");
        } else {
            result = gluBuild2DMipmaps(record->target, data->channels(), data->width(), data->height(), format,
                                       GL_UNSIGNED_BYTE, data->pixels());
            Log::debugf("Build 2D Mipmaps for texture '%s' : Dimensions %u Components %d width %d height %d format "
                        "%u DataFormat %u data length %d\n",
                        orEmpty(fileName), record->target, data->channels(), data->width(), data->height(), format,
                        record->pixelType, data->getSize());
        }
        record->mipmapResult = result;
        // gluBuild2DMipmaps returns 0 on success and otherwise an error code, which gluErrorString
        // turns into text.
        if (result != 0) {
            message.format("Error creating mipmap: %s\n", reinterpret_cast<const char*>(gluErrorString(GLenum(result))));
            Log::error(message);
            return false;
        }
        // GL_LINEAR_MIPMAP_LINEAR blends two neighbouring levels, while GL_NEAREST reads level 0
        // alone.
        if (data->linearFilter()) {
            glTexParameteri(record->target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(record->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        } else {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        return true;
    }
    // GL's default minifying filter expects a full set of mipmaps. With only level 0 present the
    // texture would be incomplete and would not show, so a filter without mipmaps is set.
    const GLint filter = data->linearFilter() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(record->wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(record->wrap));
    // The rows are tightly packed. With GL's default alignment of 4, a row of 5 RGB pixels, 15
    // bytes, would be read as 16 and each following row would shift. The other three settings undo
    // what earlier uploads may have left.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    specifyImage(record->target, *data);
    return true;
}

// Returns 0 after logging a refused code, and the callers pass that 0 on. glTexImage2D rejects it
// with a GL error, which the upload that creates a name turns into its own failure.
unsigned GraphicsDeviceOpenGL::rawUploadFormat(int pixelFormat) {
    if (rawFormatAccepted(pixelFormat))
        return glFormatOf(pixelFormat);
    message.format("Unkown pixel format %d\n", pixelFormat);
    Log::error(message);
    return 0;
}

// Creates a texture from plain memory and returns its name, or 0 on failure. The caller has to
// delete the name, and the texture is still bound to GL_TEXTURE_2D on success.
unsigned GraphicsDeviceOpenGL::upload(const void* pixels, int pixelFormat, int w, int h, bool mipmaps) {
    // An error left by someone else must not fail this upload.
    drainGlErrors();
    GLuint id = 0;
    glGenTextures(1, &id);
    if (glGetError() != GL_NO_ERROR) {
        Log::errorf("GraphicsDeviceOpenGL::upload error\n");
        return 0;
    }
    glBindTexture(GL_TEXTURE_2D, id);
    const GLenum f = rawUploadFormat(pixelFormat);
    if (mipmaps && mipmapEnabled) {
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -0.5f);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        const GLubyte* text = glGetString(GL_EXTENSIONS);
        // The anisotropy limit may be queried and set only where the extension exists. The string
        // itself can be null, so it is tested before the search.
        if (text && std::strstr(reinterpret_cast<const char*>(text), "GL_EXT_texture_filter_anisotropic")) {
            GLfloat most = 0;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
            // Uses the highest level the driver offers, cut to a whole number.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, GLint(most));
        }
        gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(f), w, h, f, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(f), w, h, 0, f, GL_UNSIGNED_BYTE, pixels);
    }
    // The queue was emptied at the start, so an error found here comes from this upload. The name
    // is deleted because the caller gets 0 and could not free it.
    if (glGetError() != GL_NO_ERROR) {
        Log::errorf("GraphicsDeviceOpenGL::upload error\n");
        glDeleteTextures(1, &id);
        return 0;
    }
    return id;
}

// Replaces the image of an existing name and leaves that name bound. GL errors are not checked
// here, and mipmaps depends on the argument alone, not on mipmapEnabled.
void GraphicsDeviceOpenGL::upload(unsigned name, const void* pixels, int pixelFormat, int w, int h, bool mipmaps) {
    glBindTexture(GL_TEXTURE_2D, name);
    const GLenum f = rawUploadFormat(pixelFormat);
    // The internal format is given as a component count here, so code 2 passes 4 together with
    // GL_RGBA.
    const GLint c = pixelFormatChannels(pixelFormat);
    if (mipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gluBuild2DMipmaps(GL_TEXTURE_2D, c, w, h, f, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, c, w, h, 0, f, GL_UNSIGNED_BYTE, pixels);
    }
}

void GraphicsDeviceOpenGL::clear(TextureData* data) {
    // A name of 0 needs no test, because glDeleteTextures ignores it.
    if (data)
        deleteTexture(data->deviceTextureId());
}

void GraphicsDeviceOpenGL::clear(Texture& texture) {
    TextureData* data = texture.data();
    if (!data || data->deviceTextureId() == 0)
        return;
    GLuint id = data->deviceTextureId();
    Log::debugf("Delete texture %u %s from memory\n", id, orEmpty(data->getFileName()));
    glDeleteTextures(1, &id);
    // With the name back at 0, a second clear returns early and upload(Texture&) generates a new
    // name.
    data->setDeviceTextureId(0);
}

void GraphicsDeviceOpenGL::disableTexture(int layer) {
    if (gl::activeTexture)
        gl::activeTexture(GL_TEXTURE0 + GLenum(layer));
    else if (layer != 0)
        return;
    glDisable(GL_TEXTURE_2D);
}

void GraphicsDeviceOpenGL::disableTexture() {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void GraphicsDeviceOpenGL::enableTexture(int layer) {
    // The layer stays active afterwards, so a following bind2D binds to it.
    if (gl::activeTexture)
        gl::activeTexture(GL_TEXTURE0 + GLenum(layer));
    else if (layer != 0)
        return;
    glEnable(GL_TEXTURE_2D);
}

void GraphicsDeviceOpenGL::enableTexture() { glEnable(GL_TEXTURE_2D); }

// This only reserves a name; the texture comes into being when the name is first bound, for
// example by the upload that takes a name.
unsigned GraphicsDeviceOpenGL::newTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return id;
}

void GraphicsDeviceOpenGL::deleteTexture(unsigned name) {
    GLuint id = name;
    glDeleteTextures(1, &id);
}

void GraphicsDeviceOpenGL::bind2D(unsigned name) { glBindTexture(GL_TEXTURE_2D, name); }

Texture* GraphicsDeviceOpenGL::copyPixels(int x0, int y0, int x1, int y1) {
    return copyPixels(x0, y0, x1, y1, 1);
}

// Reads the rectangle between two corners of the current read buffer: (10, 20) to (110, 70) gives
// 100 x 50 pixels. GL counts y from the bottom, so the first row stored is the lowest one.
Texture* GraphicsDeviceOpenGL::copyPixels(int x0, int y0, int x1, int y1, int pixelFormat) {
    GLenum format = GL_RGB;
    switch (pixelFormat) {
    case 2: format = GL_RGBA; break;
    case 3: format = GL_BGR; break;
    case 4: format = GL_BGRA; break;
    case 5: format = GL_RED; break;
    case 6: format = GL_GREEN; break;
    case 7: format = GL_BLUE; break;
    case 8: format = GL_ALPHA; break;
    case 9: format = GL_LUMINANCE; break;
    case 11: format = GL_DEPTH_COMPONENT; break;
    case 12: format = GL_STENCIL_INDEX; break;
    default: break;
    }
    // Follows the format really used, not the code, so that the buffer fits what glReadPixels
    // writes. Code 10 falls back to GL_RGB and gets 3 channels here, where pixelFormatChannels
    // would say 1.
    const int channels = (format == GL_RGBA || format == GL_BGRA) ? 4 : (format == GL_RGB || format == GL_BGR) ? 3 : 1;
    TextureData* data = new TextureData(x1 - x0, y1 - y0, channels, 0u);
    Texture* texture = new Texture("untitled", true, "Buffer Pixel Copy", data);
    // Without a pixel buffer there is nothing to read into, so the caller gets a texture whose
    // data has no pixels.
    if (!data->hasPixels())
        return texture;
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // With the default alignment of 4, rows of 5 RGB pixels would be written 16 bytes apart and
    // run past a buffer sized for 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, x1 - x0, y1 - y0, format, GL_UNSIGNED_BYTE, data->pixels());
    return texture;
}

// Without the extension this returns 0, the same value as for the window's own buffer.
unsigned GraphicsDeviceOpenGL::currentFrameBuffer() const {
    if (!gl::bindFramebufferEXT)
        return 0;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return unsigned(bound);
}

void GraphicsDeviceOpenGL::bindTarget(unsigned name) {
    if (gl::bindFramebufferEXT)
        gl::bindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
}

// Judges the frame buffer bound at the moment, and calls its entry point without a null test, so
// createBuffer tests the pointer and binds first.
bool GraphicsDeviceOpenGL::checkFrameBuffer() {
    const GLenum status = gl::checkFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    switch (status) {
    case 0x8CD5: return true;
    case 0x8CD6: Log::errorf("Create FBO failed. Duplicate attachment.\n"); break;
    case 0x8CD7: Log::errorf("Create FBO failed. Missing attachment.\n"); break;
    case 0x8CD9: Log::errorf("Create FBO failed. Attached images must have the same dimensions.\n"); break;
    case 0x8CDA: Log::errorf("Create FBO failed. Attached images must have the same format.\n"); break;
    case 0x8CDB: Log::errorf("Create FBO failed. Missing draw buffer.\n"); break;
    case 0x8CDC: Log::errorf("Create FBO failed. Missing read buffer.\n"); break;
    case 0x8CDD: Log::errorf("Create FBO failed. Unsupported framebuffer format.\n"); break;
    case 0x8D56: Log::errorf("Create FBO failed. Attached images must have the same number of samples.\n"); break;
    default: Log::errorf("Create FBO failed. Fatal undefined error.\n"); break;
    }
    return false;
}

// The plain form is one frame buffer with a depth buffer and a colour texture. The multisampled
// form draws into multisampled colour and depth buffers and keeps the texture in a second, resolve
// frame buffer, filled by disable. After a failure the names made so far stay in fb, where
// deleteBuffer finds them.
bool GraphicsDeviceOpenGL::createBuffer(FrameBuffer& fb) {
    if (!gl::genFramebuffersEXT || !gl::bindFramebufferEXT || !gl::checkFramebufferStatusEXT ||
        !gl::genRenderbuffersEXT || !gl::bindRenderbufferEXT || !gl::renderbufferStorageEXT ||
        !gl::framebufferRenderbufferEXT || !gl::framebufferTexture2DEXT || !gl::getRenderbufferParameterivEXT) {
        message = "FrameBuffer init OpenGL glGenFramebuffersEXT null\n";
        Log::warning(message);
        return false;
    }
    const bool multisampled = fb.samples != 0;
    if (multisampled && !gl::renderbufferStorageMultisampleEXT) {
        message = "FrameBuffer init OpenGL glRenderbufferStorageMultisampleEXT null\n";
        Log::warning(message);
        return false;
    }
    // Creation leaves the target bound before it in place, whatever that was.
    const unsigned before = currentFrameBuffer();
    // Attaches to the frame buffer bound at the time of the call, so the right one must be bound
    // first. The null pixels reserve storage without filling it.
    auto colourTexture = [&](GLint filter, GLint wrap) {
        glGenTextures(1, &fb.colorTextureName);
        glBindTexture(GL_TEXTURE_2D, fb.colorTextureName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fb.width, fb.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl::framebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, fb.colorTextureName,
                                    0);
    };
    auto fail = [&] {
        bindTarget(before);
        return false;
    };
    if (multisampled) {
        gl::genFramebuffersEXT(1, &fb.resolveFrameBufferName);
        gl::bindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb.resolveFrameBufferName);
        glEnable(GL_TEXTURE_2D);
        colourTexture(GL_LINEAR, GL_CLAMP);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        if (!checkFrameBuffer())
            return fail();
    }
    gl::genFramebuffersEXT(1, &fb.frameBufferName);
    Log::debugf("Binding frame buffer \"%s\" bound at %u\n", orEmpty(fb.name), fb.frameBufferName);
    gl::bindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb.frameBufferName);
    auto multisampleStorage = [&](GLenum format, const char* errorText) {
        gl::renderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, fb.samples, format, fb.width, fb.height);
        GLint used = 0;
        gl::getRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &used);
        // A driver may grant more samples than were asked for, say 8 for 6. The difference is
        // logged and creation goes on.
        if (used != fb.samples)
            Log::errorf(errorText, used, int(fb.samples));
    };
    if (multisampled) {
        gl::genRenderbuffersEXT(1, &fb.colorBufferName);
        gl::bindRenderbufferEXT(GL_RENDERBUFFER_EXT, fb.colorBufferName);
        multisampleStorage(GL_RGBA8, "FrameBuffer init (color buffer component): samples used %d != samples "
                                     "requested %d\n");
        gl::framebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                       fb.colorBufferName);
    }
    gl::genRenderbuffersEXT(1, &fb.depthBufferName);
    gl::bindRenderbufferEXT(GL_RENDERBUFFER_EXT, fb.depthBufferName);
    // Depth must be multisampled whenever colour is, since a frame buffer with differing sample
    // counts is not complete.
    if (multisampled)
        multisampleStorage(GL_DEPTH_COMPONENT, "FrameBuffer init (depth buffer component): samples used %d != "
                                               "samples requested %d\n");
    else
        gl::renderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, fb.width, fb.height);
    gl::framebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   fb.depthBufferName);
    if (multisampled) {
        // The colour attachment is still missing without multisampling, so only this
        // form can be complete here.
        if (!checkFrameBuffer())
            return fail();
    }
    GLint usedWidth = 0, usedHeight = 0;
    // These queries read the bound renderbuffer, here the depth buffer, so they come before it is
    // unbound.
    gl::getRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &usedWidth);
    gl::getRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_HEIGHT_EXT, &usedHeight);
    if (usedWidth != fb.width)
        Log::errorf("FrameBuffer init : width used %d != width requested %d\n", usedWidth, fb.width);
    if (usedHeight != fb.height)
        Log::errorf("FrameBuffer init : height used %d != height requested %d\n", usedHeight, fb.height);
    gl::bindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    if (multisampled) {
        bindTarget(before);
        return true;
    }
    colourTexture(GL_NEAREST, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The check needs the new frame buffer still bound, so its result is kept until the earlier
    // target is back.
    const bool complete = checkFrameBuffer();
    bindTarget(before);
    if (!complete) {
        Log::errorf("Graphics Device OpenGL : framebuffer create failed\n");
        return false;
    }
    return true;
}

// Needs a matching disable, which pops the viewport pushed here and returns to the target
// remembered in fb. A second enable of the same fb in between would overwrite that target.
void GraphicsDeviceOpenGL::enable(FrameBuffer& fb) {
    if (!gl::bindFramebufferEXT)
        return;
    fb.previousTarget = currentFrameBuffer();
    gl::bindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb.frameBufferName);
    glPushAttrib(GL_VIEWPORT_BIT);
    glViewport(0, 0, fb.width, fb.height);
}

void GraphicsDeviceOpenGL::disable(FrameBuffer& fb) {
    if (!gl::bindFramebufferEXT)
        return;
    glPopAttrib();
    // A multisampled drawing is resolved into the texture that render shows.
    if (fb.resolveFrameBufferName && gl::blitFramebufferEXT) {
        gl::bindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, fb.frameBufferName);
        gl::bindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, fb.resolveFrameBufferName);
        // Source and destination rectangles are equal because a multisampled blit cannot scale.
        gl::blitFramebufferEXT(0, 0, fb.width, fb.height, 0, 0, fb.width, fb.height, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
    }
    // A remembered 0 leads to defaultTarget(), which need not be frame buffer 0.
    const unsigned back = fb.previousTarget ? fb.previousTarget : defaultTarget();
    fb.previousTarget = 0;
    gl::bindFramebufferEXT(GL_FRAMEBUFFER_EXT, back);
}

// Only selects the colour texture; the caller draws the geometry. For a multisampled buffer the
// texture holds the drawing only after disable has resolved it.
void GraphicsDeviceOpenGL::render(FrameBuffer& fb) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fb.colorTextureName);
}

// Each name is tested and then set to 0, so a partly created buffer can be passed in and a
// repeated call does nothing.
void GraphicsDeviceOpenGL::deleteBuffer(FrameBuffer& fb) {
    if (!gl::deleteFramebuffersEXT || !gl::deleteRenderbuffersEXT)
        return;
    if (fb.frameBufferName) {
        Log::debugf("Deleting frame buffer \"%s\" bound at %u", orEmpty(fb.name), fb.frameBufferName);
        gl::deleteFramebuffersEXT(1, &fb.frameBufferName);
        fb.frameBufferName = 0;
    }
    if (fb.resolveFrameBufferName) {
        gl::deleteFramebuffersEXT(1, &fb.resolveFrameBufferName);
        fb.resolveFrameBufferName = 0;
    }
    for (unsigned* name : {&fb.depthBufferName, &fb.secondBufferName, &fb.colorBufferName})
        if (*name) {
            gl::deleteRenderbuffersEXT(1, name);
            *name = 0;
        }
    // With fb.textureObject set, the colour texture outlives the buffer and its name stays in fb.
    if (fb.colorTextureName && !fb.textureObject) {
        glDeleteTextures(1, &fb.colorTextureName);
        fb.colorTextureName = 0;
    }
}

} // namespace Vantorel

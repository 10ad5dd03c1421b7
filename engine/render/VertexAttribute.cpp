/*
 * Connects a vertex attribute to the device calls that switch its array on and off. The semantic
 * is turned once into a pair of member function pointers, and enable and disable just call through
 * them. Each target asks for the current device at the moment of the call and does nothing when
 * there is none. An unknown semantic gets a pair that only logs errors.
 */
#include "VertexAttribute.h"

#include "GraphicsDevice.h"
#include "Log.h"

namespace Vantorel {

VertexAttribute::VertexAttribute(const Str& name, const Str& description, unsigned char flag, int semantic,
                                 int components, int type, int stride, const void* data, int layer)
    : name(name), description(description), flag(flag), semantic(semantic), components(components), type(type),
      stride(stride), data(data), layer(layer) {
    // Without a device the field keeps its default of 0, and nothing here fills it in when a
    // device appears later.
    if (GraphicsDevice* device = GraphicsDevice::current())
        deviceFormat = int(device->deviceFormat(type));
    // Reads the semantic member, so it must run after the initialiser list has set it.
    chooseOperations();
}

// The two pointers are always set together, so that disable undoes what enable switched on. They
// do not follow later changes: code that writes the public semantic field has to call this again,
// or the old pair stays in use.
void VertexAttribute::chooseOperations() {
    switch (semantic) {
    case 0:
        enableOperation = &VertexAttribute::enablePosition;
        disableOperation = &VertexAttribute::disablePosition;
        break;
    case 1:
        enableOperation = &VertexAttribute::enableNormal;
        disableOperation = &VertexAttribute::disableNormal;
        break;
    case 2:
        enableOperation = &VertexAttribute::enableTexture;
        disableOperation = &VertexAttribute::disableTexture;
        break;
    case 3:
        enableOperation = &VertexAttribute::enableColor;
        disableOperation = &VertexAttribute::disableColor;
        break;
    case 4:
        enableOperation = &VertexAttribute::enableEdgeFlag;
        disableOperation = &VertexAttribute::disableEdgeFlag;
        break;
    case 5:
    case 6:
        // Semantics 5 and 6 share one pair; the device gets the whole attribute and can tell them
        // apart by it.
        enableOperation = &VertexAttribute::enableBuffer;
        disableOperation = &VertexAttribute::disableBuffer;
        break;
    default:
        Log::warningf("VertexAttribute::VertexAttribute : unkown type %d\n", semantic);
        enableOperation = &VertexAttribute::enableNull;
        disableOperation = &VertexAttribute::disableNull;
        break;
    }
}

void VertexAttribute::enable() { (this->*enableOperation)(); }
void VertexAttribute::disable() { (this->*disableOperation)(); }

namespace {

// Without a device there is nothing to switch: engine code skips its device work.
template <class Call> void withDevice(Call call) {
    // Runs the call before returning, so the lambdas below may capture this without outliving the
    // attribute.
    if (GraphicsDevice* device = GraphicsDevice::current())
        call(*device);
}

} // namespace

void VertexAttribute::enablePosition() { withDevice([this](GraphicsDevice& d) { d.enableVertexArray(*this); }); }
void VertexAttribute::enableNormal() { withDevice([this](GraphicsDevice& d) { d.enableNormalArray(*this); }); }
void VertexAttribute::enableTexture() { withDevice([this](GraphicsDevice& d) { d.enableTextureArray(*this); }); }
void VertexAttribute::enableColor() { withDevice([this](GraphicsDevice& d) { d.enableColorArray(*this); }); }
void VertexAttribute::enableEdgeFlag() { withDevice([this](GraphicsDevice& d) { d.enableEdgeFlagArray(*this); }); }
void VertexAttribute::enableBuffer() { withDevice([this](GraphicsDevice& d) { d.enableAttributeBuffer(*this); }); }
void VertexAttribute::disablePosition() { withDevice([this](GraphicsDevice& d) { d.disableVertexArray(); }); }
void VertexAttribute::disableNormal() { withDevice([this](GraphicsDevice& d) { d.disableNormalArray(); }); }
// Passes the attribute, unlike the other disable calls: texture coordinates, tangents and
// binormals share this semantic on different texture units, so the device has to know which one to
// switch off.
void VertexAttribute::disableTexture() { withDevice([this](GraphicsDevice& d) { d.disableTextureArray(*this); }); }
void VertexAttribute::disableColor() { withDevice([this](GraphicsDevice& d) { d.disableColorArray(); }); }
void VertexAttribute::disableEdgeFlag() { withDevice([this](GraphicsDevice& d) { d.disableEdgeFlagArray(); }); }
void VertexAttribute::disableBuffer() { withDevice([this](GraphicsDevice& d) { d.disableAttributeBuffer(); }); }

// Reached when the semantic was unknown. The warning came once, when the pair was chosen; this
// error comes at each call, and the device is not touched.
void VertexAttribute::enableNull() {
    Log::errorf("VertexAttribute::enableNull() : an error in vertex attribute function pointer\n");
}

void VertexAttribute::disableNull() {
    Log::errorf("VertexAttribute::disableNull() : an error in vertex attribute function pointer\n");
}

} // namespace Vantorel

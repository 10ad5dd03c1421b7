#include "GraphicsDevice.h"

#include "Log.h"
#include "Matrix4D.h"

namespace Vantorel {

namespace {
GraphicsDevice* currentDevice = nullptr;
} // namespace

GraphicsDevice::GraphicsDevice(int kind, const Str& name, int width, int height)
    : kind(kind), name(name), width(width), height(height) {
    if (!currentDevice) {
        currentDevice = this;
        Log::infof("Setting current graphics to '%s'\n", name.c_str() ? name.c_str() : "");
    }
}

GraphicsDevice::~GraphicsDevice() = default;

GraphicsDevice* GraphicsDevice::current() {
    return currentDevice;
}

void GraphicsDevice::setCurrent(GraphicsDevice* device) {
    currentDevice = device;
}

const Str& GraphicsDevice::getError() const {
    return message;
}

void GraphicsDevice::warnNotOverloaded(const char* operation) {
    message.format("GraphicsDevice::%s not overloaded\n", operation);
    Log::warning(message);
}

void GraphicsDevice::setViewport(int, int, int, int) {
    warnNotOverloaded("setViewport()");
}

void GraphicsDevice::loadIdentity() {
    warnNotOverloaded("loadIdentity");
}

void GraphicsDevice::multMatrix(const Matrix4D&) {
    warnNotOverloaded("multMatrix");
}

void GraphicsDevice::multPerspective(float, float, float, float) {
    warnNotOverloaded("multPerspective()");
}

void GraphicsDevice::ortho(double, double, double, double, double, double) {
    warnNotOverloaded("ortho()");
}

void GraphicsDevice::multPickMatrix(float, float, float, float) {
    warnNotOverloaded("multPickMatrix");
}

void GraphicsDevice::getMatrixStack(int, Matrix4D&) {
    warnNotOverloaded("getMatrixStack()");
}

void GraphicsDevice::setCurrentMatrix(int) {
    warnNotOverloaded("setCurrentMatrix()");
}

int GraphicsDevice::getWidth() {
    return width;
}

int GraphicsDevice::getHeight() {
    return height;
}

} // namespace Vantorel

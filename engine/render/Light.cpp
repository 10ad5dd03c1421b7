/*
 * Forwards switching a light on or off to the current graphics device, passing the light and its
 * index; without a current device it logs an error and changes nothing.
 */
#include "Light.h"

#include "GraphicsDevice.h"
#include "Log.h"

namespace Vantorel {

void Light::enable(int index) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        Log::error("Light::enable() : GraphicsDevice is NULL\n");
        return;
    }
    device->enable(*this, index);
}

void Light::disable(int index) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        Log::error("Light::disable() : GraphicsDevice is NULL\n");
        return;
    }
    device->disable(*this, index);
}

} // namespace Vantorel

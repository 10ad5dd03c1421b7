#pragma once

#include "Str.h"

namespace Vantorel {

class Matrix4D;

// The renderer's abstract device. Every base operation only warns that it is not
// overloaded and returns a neutral value; a concrete device supplies the work. The device
// and the current-device pointer belong to the thread that owns the graphics context:
// there are no locks.
class GraphicsDevice {
public:
    // Matrix stack codes taken by setCurrentMatrix and getMatrixStack.
    enum MatrixStack { ModelView = 0, Texture = 1, Projection = 2, Colour = 3 };

    // Becomes the current device when there is none yet.
    GraphicsDevice(int kind, const Str& name, int width, int height);
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;
    // Leaves the current-device pointer alone: the owner destroys a device only after the
    // engine has stopped using it.
    virtual ~GraphicsDevice();

    // Null until a device exists; engine code that finds it null skips its device work.
    static GraphicsDevice* current();
    static void setCurrent(GraphicsDevice* device);

    const Str& getError() const;

    virtual void setViewport(int x, int y, int width, int height);
    virtual void loadIdentity();
    virtual void multMatrix(const Matrix4D& matrix);
    virtual void multPerspective(float fovY, float aspect, float nearPlane, float farPlane);
    virtual void ortho(double left, double right, double bottom, double top, double nearPlane,
                       double farPlane);
    virtual void multPickMatrix(float x, float y, float width, float height);
    virtual void getMatrixStack(int stack, Matrix4D& out);
    virtual void setCurrentMatrix(int stack);
    virtual int getWidth();
    virtual int getHeight();

protected:
    // Stores "GraphicsDevice::<operation> not overloaded\n" as the message and sends it
    // to the warning channel.
    void warnNotOverloaded(const char* operation);

    int kind;
    Str name;
    Str message;
    int width;
    int height;
};

} // namespace Vantorel

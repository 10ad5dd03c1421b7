/*
 * Keeps placement as separate components and turns them into matrices in a fixed order:
 * updateLocalMatrix builds local, pushGlobalMatrix chains it onto the shared current matrix, and
 * updateModelView combines the view with the resulting world matrix. Frames pushed before the
 * matching pop inherit this one's placement. A component changed after updateLocalMatrix does not
 * reach the matrices until that runs again.
 */
#include "Frame.h"

namespace Vantorel {

Matrix4D& Frame::currentMatrix() {
    static Matrix4D current;
    return current;
}

void Frame::translate(float x, float y, float z) { translate(Vector3D(x, y, z)); }
void Frame::translate(const Vector3D& offset) { position += offset; }

// The angles are summed and the orientation is rebuilt from the total, so a quaternion given to
// setOrientation is lost here.
void Frame::rotate(const Vector3D& degrees) {
    rotation += degrees;
    orientation = Quaternion::fromEuler(rotation);
}

void Frame::scaleBy(const Vector3D& amount) { scale += amount; }
void Frame::setRotation(float x, float y, float z) { setRotation(Vector3D(x, y, z)); }

void Frame::setRotation(const Vector3D& degrees) {
    rotation = degrees;
    orientation = Quaternion::fromEuler(rotation);
}

void Frame::setOrientation(const Quaternion& value) { orientation = value; }
void Frame::setPosition(float x, float y, float z) { setPosition(Vector3D(x, y, z)); }
void Frame::setPosition(const Vector3D& value) { position = value; }
void Frame::setScale(float x, float y, float z) { setScale(Vector3D(x, y, z)); }
void Frame::setScale(const Vector3D& value) { scale = value; }
void Frame::setFocusOffset(const Vector3D& value) { focus = value; }

namespace {
float* component(Vector3D& v, int i) {
    return i == 0 ? &v.x : (i == 1 ? &v.y : &v.z);
}
} // namespace

// Type 6 gives index 6 - 5 = 1, the rotation's y; gaps such as 4 and 8 give null. The pointer is
// to live data, and writing an angle through it leaves the orientation as it was.
bool Frame::attributeValue(int type, void*& out) {
    out = nullptr;
    if (type >= 1 && type <= 3)
        out = component(position, type - 1);
    else if (type >= 5 && type <= 7)
        out = component(rotation, type - 5);
    else if (type >= 9 && type <= 11)
        out = component(scale, type - 9);
    else if (type == 21)
        out = &focus;
    return out != nullptr;
}

bool Frame::setAttributeValue(int type, const void* value) {
    if (!value)
        return false;
    const float v = *static_cast<const float*>(value);
    if (type >= 1 && type <= 3) {
        // A copy is edited and handed to the virtual setter, so overrides see the change and new
        // angles rebuild the orientation.
        Vector3D p = position;
        *component(p, type - 1) = v;
        setPosition(p);
    } else if (type >= 5 && type <= 7) {
        Vector3D r = rotation;
        *component(r, type - 5) = v;
        setRotation(r);
    } else if (type >= 9 && type <= 11) {
        Vector3D s = scale;
        *component(s, type - 9) = v;
        setScale(s);
    } else {
        return false;
    }
    return true;
}

void Frame::updateLocalMatrix() {
    orientation.toMatrix(rotationMatrix);
    scaleMatrix.setScale(scale);
    scaleMatrix.multiply(rotationMatrix, local);
    // The product above overwrites local, so the translation has to come after it.
    local.setTranslation(position);
}

void Frame::updateModelView(const Matrix4D& view) { view.multiply(matrix, modelView); }

void Frame::pushGlobalMatrix() {
    Matrix4D& current = currentMatrix();
    // There is one saved matrix per frame, so a frame must be popped before it is pushed again.
    saved = current;
    current.multiplyBy(local);
    matrix = current;
}

void Frame::popGlobalMatrix() { currentMatrix() = saved; }

} // namespace Vantorel

#pragma once

#include "BezierPath.h"
#include "Color.h"
#include "Str.h"

namespace Vantorel {

// Anything that yields a value for a time in milliseconds. shape is passed through untouched.
class AnimationStream {
public:
    AnimationStream() = default;
    virtual ~AnimationStream() = default;

    virtual float getValue(int time, const void* shape);
    virtual float getValue(int time);
    virtual float startValue(const void*) { return 0.0f; }
    virtual float startValue() { return 0.0f; }
    virtual float endValue(const void*) { return 0.0f; }
    virtual float endValue() { return 0.0f; }
    virtual float start();
    virtual float end();
    virtual bool hasShapes() const { return false; }

    Str name;
    // When set, sequences evaluate the curve relative to its start time.
    unsigned char relativeStart = 0;
};

// A named Bezier path whose x is time in milliseconds and whose y is the value.
class AnimationCurve : public AnimationStream {
public:
    AnimationCurve() = default;

    // The shape forms keep the stream's 0.
    using AnimationStream::endValue;
    using AnimationStream::startValue;

    float getValue(int time, const void* shape) override;
    float getValue(int time) override;
    float startValue() override;
    float endValue() override;
    float start() override { return startTime; }
    float end() override { return endTime; }
    virtual void pointAt(float t, Vector3D& point) const;
    virtual void setTolerance(float tolerance) { path.setTolerance(tolerance); }
    virtual void setSteps(int steps) { path.setSteps(steps); }
    virtual void print(const Str& label);
    virtual int keyCount() const { return path.handleCount(); }
    virtual BezierHandle& key(int index) { return path.handle(index); }
    virtual void clearKeys() { path.clearHandles(); }

    // x is the time in milliseconds; the end time follows the last key.
    void addHandle(const BezierHandle& handle);
    const BezierPath& keys() const { return path; }

    Color color{0.442f, 0.446f, 0.967f, 1.0f};
    float startTime = 0.0f;
    float endTime = 0.0f;

private:
    BezierPath path;
};

} // namespace Vantorel

#pragma once

#include "Array.h"
#include "List.h"
#include "Vector3D.h"

namespace Vantorel {

// A control point of a Bezier path; the tangents are offsets from the position.
class BezierHandle {
public:
    BezierHandle() = default;
    BezierHandle(const Vector3D& position, const Vector3D& inTangent, const Vector3D& outTangent)
        : position(position), inTangent(inTangent), outTangent(outTangent) {}
    virtual ~BezierHandle() = default;

    Vector3D position;
    Vector3D inTangent;
    Vector3D outTangent;
    // Frame vectors written by BezierPath::computeFrames.
    Vector3D normal;
    Vector3D side;
};

// A piecewise cubic Bezier curve: sampled as an outline, or read as y = f(x) with x growing
// along each segment (time, for the animation curves).
class BezierPath {
public:
    BezierPath() = default;
    // A bell of three handles from (x0, y0) over (x1, y1) back to (2 x1 - x0, y0), sampled
    // with 20 points per segment.
    BezierPath(float x0, float x1, float y0, float y1, float t0, float t1);
    virtual ~BezierPath() = default;

    virtual void setTolerance(float value) { tolerance = value; }
    virtual void setSteps(int value) { steps = value; }
    virtual int handleCount() const { return handles.getCount(); }
    virtual void computeTangents(float inScale, float outScale);
    virtual void smoothTangents(bool closed);
    virtual void smoothTangentsEven(bool closed);
    virtual void computeFrames(const Vector3D& up);

    void addHandle(const BezierHandle& handle) { handles.append(handle); }
    void appendHandle(const BezierHandle& handle) { handles.append(handle); }
    BezierHandle& handle(int index) { return handles.get(index); }
    const BezierHandle& handle(int index) const { return handles.get(index); }
    void clearHandles() { handles.clear(); }

    float endX() const;
    float startY() const;
    float endY() const;

    // Rebuilds points: samplesPerSegment points per segment at j / samplesPerSegment, plus
    // the segment back to the first handle when closed.
    void sample(int samplesPerSegment, bool closed);
    const Array<Vector3D>& points() const { return pointList; }
    // The curve's y at x by subdivision; before the first handle its y, after the last its y.
    float valueAt(float x) const;
    // The point at curve parameter t (segment t truncated, wrapping); unchanged without handles.
    void pointAt(float t, Vector3D& point) const;
    static Vector3D bezierPoint(const BezierHandle& from, const BezierHandle& to, float t);

    int getSteps() const { return steps; }
    float getTolerance() const { return tolerance; }

private:
    float solve(const BezierHandle& from, const BezierHandle& to, float x) const;
    void smooth(bool closed, bool even);

    List<BezierHandle> handles;
    Array<Vector3D> pointList;
    int steps = 250;
    float tolerance = 0.001f;
};

// Easing for slider values: the x whose curve value is y, by bisection.
float computeBezierTime(float x0, float x1, float y0, float y1, float t0, float t1, float y, float tolerance);
// Easing for slider values: the curve value at x.
float computeBezierValue(float x0, float x1, float y0, float y1, float t0, float t1, float x, float tolerance);

} // namespace Vantorel

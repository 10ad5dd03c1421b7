/*
 * Builds, samples and evaluates cubic Bezier paths whose handles store a position and two tangents
 * relative to it. A path serves two uses: as a curve in space, sampled or read by segment
 * parameter, and as a function of x, where valueAt finds the segment and solve halves it until it
 * reaches x. The function use needs handles in ascending x. The free functions at the end build a
 * two-handle path and look up y for x, or search x for a given y.
 */
#include "BezierPath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vantorel {

namespace {

Vector3D normalized(Vector3D v) {
    v.normalize();
    return v;
}

Vector3D lerp(const Vector3D& a, const Vector3D& b, float t) {
    return a + (b - a) * t;
}

Vector3D midpoint(const Vector3D& a, const Vector3D& b) {
    return (a + b) * 0.5f;
}

BezierPath easingPath(float x0, float x1, float y0, float y1, float t0, float t1) {
    BezierPath path;
    path.addHandle(BezierHandle(Vector3D(x0, y0, 0), Vector3D(), Vector3D(t0, 0, 0)));
    // The incoming tangent is used as given, so a t1 that pulls back towards the first handle has
    // to be negative; the constructor below negates its own t1 instead.
    path.addHandle(BezierHandle(Vector3D(x1, y1, 0), Vector3D(t1, 0, 0), Vector3D()));
    return path;
}

} // namespace

BezierPath::BezierPath(float x0, float x1, float y0, float y1, float t0, float t1) {
    addHandle(BezierHandle(Vector3D(x0, y0, 0), Vector3D(), Vector3D(t0, 0, 0)));
    addHandle(BezierHandle(Vector3D(x1, y1, 0), Vector3D(-t1, 0, 0), Vector3D(t1, 0, 0)));
    // The third handle mirrors the first around x1, so the curve goes from y0 to y1 and back: x0 =
    // 0 and x1 = 10 put it at x 20.
    addHandle(BezierHandle(Vector3D(2 * x1 - x0, y0, 0), Vector3D(-t0, 0, 0), Vector3D()));
    sample(20, false);
}

Vector3D BezierPath::bezierPoint(const BezierHandle& from, const BezierHandle& to, float t) {
    const Vector3D p0 = from.position;
    const Vector3D p1 = p0 + from.outTangent;
    const Vector3D p3 = to.position;
    const Vector3D p2 = p3 + to.inTangent;
    // Repeated interpolation between the four control points gives the cubic. For y control values
    // 0, 0, 8, 8 at t = 0.5, the steps are 0, 4, 8, then 2, 6, then 4.
    const Vector3D q0 = lerp(p0, p1, t), q1 = lerp(p1, p2, t), q2 = lerp(p2, p3, t);
    return lerp(lerp(q0, q1, t), lerp(q1, q2, t), t);
}

float BezierPath::endX() const {
    return handles.isEmpty() ? 0.0f : handles.at(handles.getCount() - 1).position.x;
}

float BezierPath::startY() const {
    return handles.isEmpty() ? 0.0f : handles.at(0).position.y;
}

float BezierPath::endY() const {
    return handles.isEmpty() ? 0.0f : handles.at(handles.getCount() - 1).position.y;
}

void BezierPath::sample(int samplesPerSegment, bool closed) {
    const int n = handles.getCount();
    const int total = samplesPerSegment * (closed ? n : n - 1);
    // Returning here keeps the earlier samples. The second test is needed because two negatives
    // can make a positive total: no handles and -1 samples on an open path give 1.
    if (total <= 0 || samplesPerSegment <= 0)
        return;
    pointList.resize(0);
    pointList.resize(total + (closed ? 1 : 0));
    for (int k = 0; k < n; ++k) {
        int next = k + 1;
        if (next == n) {
            if (!closed || n < 2)
                break;
            next = 0;
        }
        // t stops short of 1 so that a joint is not sampled twice; an open path therefore ends
        // just before its last handle, at t = 0.95 with 20 samples.
        for (int j = 0; j < samplesPerSegment; ++j)
            pointList.append(bezierPoint(handles.at(k), handles.at(next), float(j) / float(samplesPerSegment)));
    }
}

float BezierPath::valueAt(float x) const {
    const int n = handles.getCount();
    for (int k = 0; k < n; ++k) {
        const BezierHandle& current = handles.at(k);
        // Clamps at both ends: x before the first handle gives the first y, and reaching the last
        // handle means x lies beyond it.
        if (x < current.position.x || k + 1 == n)
            return current.position.y;
        const BezierHandle& next = handles.at(k + 1);
        if (x > next.position.x)
            continue;
        return solve(current, next, x);
    }
    return 0.0f;
}

// Halves the segment towards x until a split point lies within the tolerance or the step
// budget is spent; allocates nothing.
float BezierPath::solve(const BezierHandle& from, const BezierHandle& to, float x) const {
    Vector3D p0 = from.position;
    Vector3D p1 = p0 + from.outTangent;
    Vector3D p3 = to.position;
    Vector3D p2 = p3 + to.inTangent;
    int counter = 0;
    for (;;) {
        const Vector3D q0 = midpoint(p0, p1), q1 = midpoint(p1, p2), q2 = midpoint(p2, p3);
        const Vector3D r0 = midpoint(q0, q1), r1 = midpoint(q1, q2);
        const Vector3D m = midpoint(r0, r1);
        // The budget guarantees an end even when the tolerance is never met; a budget of 1 or less
        // returns the first midpoint.
        if (++counter >= steps)
            return m.y;
        if (std::fabs(m.x - x) <= tolerance)
            return m.y;
        if (std::fabs(p0.x - x) <= tolerance)
            return p0.y;
        if (std::fabs(p3.x - x) <= tolerance)
            return p3.y;
        // Keeps the half that contains x, which relies on x growing along the segment. With zero
        // tangents from x 0 to 100 and x = 25, the first split falls at 50 and the next at 15.625,
        // so the search goes left, then right.
        if (x > m.x) {
            p0 = m;
            p1 = r1;
            p2 = q2;
        } else {
            p1 = q0;
            p2 = r0;
            p3 = m;
        }
    }
}

void BezierPath::pointAt(float t, Vector3D& point) const {
    const int n = handles.getCount();
    if (n == 0)
        return;
    const int i = int(t);
    // The whole part of t picks the segment and wraps around, joining the last handle to the
    // first: with 3 handles, t = 4.25 lies a quarter of the way from handle 1 to handle 2. The
    // second modulo lifts a negative remainder, so -1 gives handle 2.
    const int from = ((i % n) + n) % n;
    point = bezierPoint(handles.at(from), handles.at((from + 1) % n), t - float(i));
}

void BezierPath::computeTangents(float inScale, float outScale) {
    const int n = handles.getCount();
    for (int k = 0; k < n; ++k) {
        BezierHandle& current = handles.at(k);
        // Handle 0 pairs with the last one, treating the path as closed. Each pass sets one
        // tangent on either handle of the pair, so both tangents of every handle are set once the
        // loop ends.
        BezierHandle& previous = handles.at(k == 0 ? n - 1 : k - 1);
        const Vector3D d = (current.position - previous.position) * 0.5f;
        previous.inTangent = d * inScale;
        current.outTangent = d * -outScale;
    }
}

void BezierPath::smoothTangents(bool closed) {
    smooth(closed, false);
}

void BezierPath::smoothTangentsEven(bool closed) {
    smooth(closed, true);
}

void BezierPath::smooth(bool closed, bool even) {
    const int n = handles.getCount();
    for (int k = 0; k < n; ++k) {
        BezierHandle& current = handles.at(k);
        const BezierHandle* before = k > 0 ? &handles.at(k - 1) : (closed ? &handles.at(n - 1) : nullptr);
        const BezierHandle* after = k + 1 < n ? &handles.at(k + 1) : (closed ? &handles.at(0) : nullptr);
        const Vector3D h = current.position;
        // A missing neighbour at an open end leaves a zero difference, and so a zero-length
        // tangent on that side.
        const Vector3D dPrev = before ? h - before->position : Vector3D();
        const Vector3D dNext = after ? after->position - h : Vector3D();
        float inLength = dPrev.length() * 0.5f;
        float outLength = dNext.length() * 0.5f;
        Vector3D from = before ? before->position : h;
        Vector3D to = after ? after->position : h;
        // Pulls the farther neighbour in to the nearer one's distance so that it does not dominate
        // the direction. Neighbours at distances 2 and 10 both count as 2 away, and both tangents
        // get length 1.
        if (even && before && after) {
            const float nearest = std::min(dPrev.length(), dNext.length());
            if (dPrev.length() <= dNext.length())
                to = h + normalized(dNext) * nearest;
            else
                from = h - normalized(dPrev) * nearest;
            inLength = outLength = nearest * 0.5f;
        }
        const Vector3D u = normalized(to - from);
        current.inTangent = u * -inLength;
        current.outTangent = u * outLength;
    }
}

void BezierPath::computeFrames(const Vector3D& up) {
    for (BezierHandle& handle : handles) {
        // The in tangent points back along the path and the out tangent forward, so their
        // difference averages the two directions. up must not be parallel to it, or the cross
        // product for side is zero.
        const Vector3D tangent = normalized(normalized(handle.inTangent) - normalized(handle.outTangent));
        handle.side = normalized(up.cross(tangent));
        handle.normal = normalized(tangent.cross(handle.side));
        // Replaces the tangents with unit vectors and loses their lengths, so sample the curve
        // before computing frames.
        handle.inTangent = tangent;
        handle.outTangent = -tangent;
    }
}

float computeBezierValue(float x0, float x1, float y0, float y1, float t0, float t1, float x, float tolerance) {
    BezierPath path = easingPath(x0, x1, y0, y1, t0, t1);
    // The tolerance is a distance in x, not an error bound on the returned y.
    path.setTolerance(tolerance);
    return path.valueAt(x);
}

float computeBezierTime(float x0, float x1, float y0, float y1, float t0, float t1, float y, float tolerance) {
    const BezierPath path = easingPath(x0, x1, y0, y1, t0, t1);
    if (path.handleCount() < 2)
        throw std::runtime_error("Not enough handles to compute time.");
    float lo = path.handle(0).position.x;
    float hi = path.handle(path.handleCount() - 1).position.x;
    // Bisects on x, assuming y rises with x. The tolerance bounds the width of the interval: 0 to
    // 100 with tolerance 1 takes at most seven halvings.
    for (int halvings = 0; hi - lo > tolerance; ++halvings) {
        const float mid = (lo + hi) * 0.5f;
        const float value = path.valueAt(mid);
        // An exact hit leaves lo and hi untouched, so the return below yields this same mid. The
        // cap ends the loop when the tolerance is finer than float spacing and the interval stops
        // shrinking.
        if (value == y || halvings == 250)
            break;
        if (y > value)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) * 0.5f;
}

} // namespace Vantorel

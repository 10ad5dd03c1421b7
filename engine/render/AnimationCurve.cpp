/*
 * Answers time lookups by handing integer milliseconds to a Bezier path as its x and returning the
 * path's y. The base stream's evaluators log a debug line and return 0, so a subclass that leaves
 * one out still runs but shows up in the log. Adding a handle also refreshes the stored end time,
 * which sequences read to decide when they are active.
 */
#include "AnimationCurve.h"

#include "Log.h"
#include "Printable.h"

namespace Vantorel {

float AnimationStream::getValue(int, const void*) {
    Log::debugf("AnationStream::getValue(time, shape) not overloaded\n");
    return 0.0f;
}

float AnimationStream::getValue(int) {
    Log::debugf("AnationStream::getValue not overloaded\n");
    return 0.0f;
}

float AnimationStream::start() {
    Log::debugf("AnationStream::start not overloaded\n");
    return 0.0f;
}

float AnimationStream::end() {
    Log::debugf("AnationStream::end not overloaded\n");
    return 0.0f;
}

float AnimationCurve::getValue(int time, const void*) {
    return path.valueAt(float(time));
}

float AnimationCurve::getValue(int time) {
    return path.valueAt(float(time));
}

float AnimationCurve::startValue() {
    return path.startY();
}

float AnimationCurve::endValue() {
    return path.endY();
}

void AnimationCurve::pointAt(float t, Vector3D& point) const {
    path.pointAt(t, point);
}

// Handles must arrive in ascending time, because the end time is taken from the last one added;
// startTime is left alone.
void AnimationCurve::addHandle(const BezierHandle& handle) {
    path.addHandle(handle);
    endTime = path.endX();
}

void AnimationCurve::print(const Str& label) {
    const int n = path.handleCount();
    Log::infof("AnimationCurve %s contains %d keys\n", printable(label), n);
    for (int k = 0; k < n; ++k) {
        const float x = path.handle(k).position.x;
        // The last key has no successor, so its length prints as 0: keys at 0, 1500 and 2000 ms
        // give 1.5, 0.5 and 0.0 seconds.
        const float length = k + 1 < n ? path.handle(k + 1).position.x - x : 0.0f;
        Log::infof("[%d] time : %.1f seconds, length %.1f seconds, value %.3f\n", k, x / 1000.0, length / 1000.0,
                   double(path.handle(k).position.y));
    }
}

} // namespace Vantorel

/*
 * Places curves on a timeline and picks which one supplies a track's value. A track evaluates in
 * timeline milliseconds, chooses a sequence by its start and end, and the sequence converts the
 * time to its curve's own before asking the curve. Both getValue forms share one selection routine
 * and differ in the calls they pass to it. Ownership is set per object by flags, for the track's
 * sequences and for each sequence's curve.
 */
#include "AnimationTrack.h"

#include "AnimationCurve.h"
#include "Log.h"
#include "Printable.h"

namespace Vantorel {

AnimationSequence::AnimationSequence(const Str& name, AnimationCurve* curve, int startOffset, bool owns)
    : nameText(name), curveValue(curve), offset(startOffset), ownsCurve(owns) {}

// Two sequences may share a curve only if at most one of them owns it, since each owner deletes it
// here.
AnimationSequence::~AnimationSequence() {
    if (ownsCurve)
        delete curveValue;
}

float AnimationSequence::start() {
    return curveValue ? float(offset) + curveValue->start() : 0.0f;
}

float AnimationSequence::end() {
    return curveValue ? float(offset) + curveValue->end() : 0.0f;
}

// A sequence without a curve is never active, although its start and end both read 0.
bool AnimationSequence::isActive(int time) {
    if (!curveValue)
        return false;
    if (float(offset) + curveValue->start() > float(time))
        return false;
    return !(float(time) > float(offset) + curveValue->end());
}

int AnimationSequence::curveTime(int time) const {
    // The flag serves as a factor and has to be 0 or 1. With offset 1000 and curve start 200, time
    // 1300 gives 300 when it is 0 and 100 when it is 1. The curve is dereferenced unchecked, so
    // callers test it for null first.
    return int(float(time - offset) - curveValue->start() * float(curveValue->relativeStart));
}

float AnimationSequence::getValue(int time, const void* shape) {
    return curveValue ? curveValue->getValue(curveTime(time), shape) : 0.0f;
}

float AnimationSequence::getValue(int time) {
    return curveValue ? curveValue->getValue(curveTime(time)) : 0.0f;
}

float AnimationSequence::startValue(const void* shape) {
    return curveValue ? curveValue->startValue(shape) : 0.0f;
}

float AnimationSequence::startValue() {
    return curveValue ? curveValue->startValue() : 0.0f;
}

float AnimationSequence::endValue(const void* shape) {
    return curveValue ? curveValue->endValue(shape) : 0.0f;
}

float AnimationSequence::endValue() {
    return curveValue ? curveValue->endValue() : 0.0f;
}

AnimationTrack::AnimationTrack(const Str& name, int value, bool owns) : name(name), ownsSequences(owns), value(value) {}

AnimationTrack::~AnimationTrack() {
    if (!name.isEmpty())
        Log::infof("Deleting AnimationTrack (%s)\n", printable(name));
    if (ownsSequences)
        for (AnimationSequence* sequence : sequences)
            delete sequence;
}

// Nothing sorts the list: evaluate takes index 0 as the earliest sequence and the final index as
// the latest, so append in time order.
void AnimationTrack::addSequence(AnimationSequence* sequence) {
    sequences.append(sequence);
    current = sequence;
}

// The time offset shifts where the sequences are read, not which one is chosen. Outside
// every sequence the track gives the nearest end's value itself, without the offset added.
template <class Evaluate, class Start, class End>
float AnimationTrack::evaluate(int time, Evaluate valueAt, Start startValueOf, End endValueOf) {
    if (sequences.isEmpty())
        return 0.0f;
    AnimationSequence* first = sequences.get(0);
    AnimationSequence* last = sequences.get(sequences.getCount() - 1);
    const int k = timeOffset;
    // Reading outside the sequence holds the value because the path returns its first key's y
    // before that key and its last key's y after the last.
    if (holdEnds) {
        if (first->start() + float(k) > float(time))
            return valueAt(first, time + k);
        if (float(time) > last->end() + float(k))
            return valueAt(last, time + k);
    }
    // Both bounds are inclusive and the first match wins, so with sequences covering 0 to 500 and
    // 500 to 900, time 500 reads the earlier one.
    for (AnimationSequence* sequence : sequences)
        if (sequence->isActive(time))
            return valueAt(sequence, time + k);
    if (float(time) > last->end() + float(k))
        return endValueOf(last);
    return startValueOf(last);
}

float AnimationTrack::getValue(int time) {
    return evaluate(
        time, [](AnimationSequence* s, int t) { return s->getValue(t); },
        [](AnimationSequence* s) { return s->startValue(); }, [](AnimationSequence* s) { return s->endValue(); });
}

float AnimationTrack::getValue(int time, const void* shape) {
    // A plain AnimationCurve inherits the shape forms of startValue and endValue, which return 0,
    // so this overload can give 0 where the one without a shape gives a key's value.
    return evaluate(
        time, [shape](AnimationSequence* s, int t) { return s->getValue(t, shape); },
        [shape](AnimationSequence* s) { return s->startValue(shape); },
        [shape](AnimationSequence* s) { return s->endValue(shape); });
}

} // namespace Vantorel

#pragma once

#include "List.h"
#include "Str.h"

namespace Vantorel {

class AnimationCurve;

// One curve placed on a timeline at a start offset in milliseconds.
class AnimationSequence {
public:
    AnimationSequence(const Str& name, AnimationCurve* curve, int startOffset, bool ownsCurve);
    AnimationSequence(const AnimationSequence&) = delete;
    AnimationSequence& operator=(const AnimationSequence&) = delete;
    virtual ~AnimationSequence();

    // From offset + curve start to offset + curve end, both included.
    virtual bool isActive(int time);
    virtual float getValue(int time, const void* shape);
    virtual float getValue(int time);
    virtual float startValue(const void* shape);
    virtual float startValue();
    virtual float endValue(const void* shape);
    virtual float endValue();
    virtual float start();
    virtual float end();
    virtual const Str& name() const { return nameText; }
    virtual bool hasShapes() const { return false; }
    virtual AnimationCurve* curve() const { return curveValue; }

    int startOffset() const { return offset; }

private:
    // The curve's own time for a timeline time.
    int curveTime(int time) const;

    Str nameText;
    AnimationCurve* curveValue;
    int offset;
    bool ownsCurve;
};

// The sequences bound to one attribute, such as "position.x", the earliest first.
class AnimationTrack {
public:
    AnimationTrack(const Str& name, int value, bool ownsSequences);
    AnimationTrack(const AnimationTrack&) = delete;
    AnimationTrack& operator=(const AnimationTrack&) = delete;
    ~AnimationTrack();

    // Appends the sequence and makes it the current one.
    void addSequence(AnimationSequence* sequence);
    float getValue(int time);
    float getValue(int time, const void* shape);

    Str name;
    List<AnimationSequence*> sequences;
    // Before the first sequence and after the last one, hold their values.
    unsigned char holdEnds = 0;
    Str texts[4];
    bool ownsSequences;
    int value;
    int timeOffset = 0;
    AnimationSequence* current = nullptr;

private:
    template <class Evaluate, class Start, class End>
    float evaluate(int time, Evaluate value, Start startValue, End endValue);
};

} // namespace Vantorel

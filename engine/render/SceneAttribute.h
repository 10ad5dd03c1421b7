#pragma once

#include "List.h"
#include "Str.h"

#include <cstdint>

namespace Vantorel {

class AnimationTrack;
class SceneNode;

// One animatable value of a scene node, reached by name. Values travel as a pointer to the
// first float (value kind 1), int (2), flag byte (5) or vector of three floats (7).
class SceneAttribute {
public:
    // Attribute types the node classes handle.
    enum Type {
        LightColor = 0,
        TranslateX = 1,
        TranslateY = 2,
        TranslateZ = 3,
        RotateX = 5,
        RotateY = 6,
        RotateZ = 7,
        ScaleX = 9,
        ScaleY = 10,
        ScaleZ = 11,
        Visibility = 13,
        BlendShape = 14,
        DetailLevel = 17,
        CameraParameter = 19,
        ActiveTexture = 20,
        FocusOffset = 21,
        JointOrientX = 26,
        JointOrientY = 27,
        JointOrientZ = 28,
    };
    enum ValueKind { OneFloat = 1, OneInt = 2, Flag = 5, ThreeFloats = 7 };

    SceneAttribute(const Str& name, const Str& description, int type, int valueKind, int index, SceneNode* target);
    SceneAttribute(const SceneAttribute&) = delete;
    SceneAttribute& operator=(const SceneAttribute&) = delete;
    virtual ~SceneAttribute();

    virtual void setName(const Str& text) { name = text; }
    virtual void setDescription(const Str& text) { description = text; }
    // The target node counts its attributes with a track, so setFrame skips the others.
    virtual void setChannel(AnimationTrack* value);
    virtual void setNode(SceneNode* node);
    // The bound track's value at the frame, or 0 without a track.
    virtual float evaluate(float frame);
    virtual bool setValue(const void* value, int passA = 0, int passB = 0);
    // A pointer to the current value, or null when the node cannot give one.
    virtual void* getValue();
    // With a bound track: its value at the frame goes to setValue.
    virtual void setFrame(float frame);
    virtual bool isAnimated() { return track != nullptr; }

    Str name;
    Str description;
    std::int32_t type;
    std::int32_t valueKind;
    std::int32_t index;
    AnimationTrack* track = nullptr;
    SceneNode* target;
    std::int32_t enabled = 1;
    Str spare;
};

// A node's attributes; owns them.
class SceneAttributeList {
public:
    SceneAttributeList(const Str& name, int ownerKind) : name(name), ownerKind(ownerKind) {}
    SceneAttributeList(const SceneAttributeList&) = delete;
    SceneAttributeList& operator=(const SceneAttributeList&) = delete;
    virtual ~SceneAttributeList();

    void add(SceneAttribute* attribute) { attributes.append(attribute); }
    int count() const { return attributes.getCount(); }
    SceneAttribute* at(int index) { return attributes.get(index); }
    // Unlinks without deleting; the position it had, or -1.
    int remove(SceneAttribute* attribute);
    // The first attribute named as the track's attribute gets it.
    bool bindChannel(AnimationTrack* track);

    List<SceneAttribute*> attributes;
    Str name;
    std::int32_t ownerKind;
};

// One compiled display-list entry: a model node and the frame it is drawn in.
class DisplayList {
public:
    virtual ~DisplayList() = default;

    SceneNode* frame = nullptr;
    SceneNode* model = nullptr;
};

} // namespace Vantorel

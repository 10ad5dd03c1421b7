/*
 * Moves animation values between tracks and scene nodes through named attributes. setFrame()
 * samples the bound track and passes the result to setValue(), which picks the receiver: the
 * node's visibility, a SceneModel call or the node's own setAttributeValue(). getValue() goes the
 * other way and returns a pointer. Attribute and node share the count animatedAttributes, which
 * the destructor, setChannel() and setNode() adjust as tracks and targets change.
 */
#include "SceneAttribute.h"

#include "AnimationTrack.h"
#include "Frame.h"
#include "Log.h"
#include "Printable.h"
#include "SceneModel.h"
#include "SceneNode.h"

#include <cmath>
#include <cstdio>

namespace Vantorel {

namespace {
// Track times are whole milliseconds; frames beyond the int range clamp to it.
int trackTime(float frame) {
    if (!std::isfinite(frame))
        return 0;
    // 2147483520 is the largest float below 2 to the power 31; converting a float outside the int
    // range is undefined.
    if (frame >= 2147483520.0f)
        return 2147483520;
    if (frame <= -2147483520.0f)
        return -2147483520;
    return int(frame);
}
} // namespace

SceneAttribute::SceneAttribute(const Str& name, const Str& description, int type, int valueKind, int index,
                               SceneNode* target)
    : name(name), description(description), type(type), valueKind(valueKind), index(index), target(target) {}

// Writes to the target when a track is bound, so that node must still exist. The track is not
// deleted.
SceneAttribute::~SceneAttribute() {
    if (track && target)
        target->animatedAttributes -= 1;
}

void SceneAttribute::setChannel(AnimationTrack* value) {
    // Adds new minus old: a first track gives +1, a swap 0, a removal -1. Assigning the track
    // field directly would skip this.
    if (target)
        target->animatedAttributes += (value ? 1 : 0) - (track ? 1 : 0);
    track = value;
}

void SceneAttribute::setNode(SceneNode* node) {
    if (track && target)
        target->animatedAttributes -= 1;
    target = node;
    if (track && target)
        target->animatedAttributes += 1;
}

float SceneAttribute::evaluate(float frame) {
    return track ? track->getValue(trackTime(frame)) : 0.0f;
}

void SceneAttribute::setFrame(float frame) {
    if (!track)
        return;
    const float value = type == BlendShape ? track->getValue(trackTime(frame), &name) : evaluate(frame);
    setValue(&value);
}

bool SceneAttribute::setValue(const void* value, int passA, int passB) {
    (void)passA;
    (void)passB;
    if (!target) {
        Log::errorf("SceneAttribute::setValue() : targetNode is NULL for attribute %s\n", printable(name));
        return false;
    }
    if (!value) {
        Log::error("SceneAttribute::setValue() : value is NULL\n");
        return false;
    }
    // Handled before the node kinds, so it does not depend on them; valueKind decides how the
    // pointer is read.
    if (type == Visibility) {
        bool on;
        if (valueKind == Flag)
            on = *static_cast<const std::uint8_t*>(value) != 0;
        else if (valueKind == OneFloat)
            on = *static_cast<const float*>(value) != 0.0f;
        else if (valueKind == OneInt)
            on = *static_cast<const std::int32_t*>(value) != 0;
        else
            return false;
        target->setVisible(on);
        return true;
    }
    const int kind = target->kind();
    // A model frame node enters here for DetailLevel alone; its other types go to
    // setAttributeValue() at the end.
    if (kind == SceneNode::ModelNode || (kind == SceneNode::ModelFrameNode && type == DetailLevel)) {
        auto* model = dynamic_cast<SceneModel*>(target);
        if (!model) {
            target->setAttributeValue(*this, value);
            return true;
        }
        if (type == BlendShape) {
            model->blend(name, *static_cast<const float*>(value));
        } else if (type == DetailLevel) {
            model->setLevel(*static_cast<const std::int32_t*>(value));
        } else if (type == ActiveTexture) {
            model->setActiveTexture(int(*static_cast<const float*>(value)));
        } else {
            Log::error("SceneAttribute::setValue() : animationType not implemented\n");
            return false;
        }
        return true;
    }
    // The node's own result is not passed on: true here means the value was handed over.
    target->setAttributeValue(*this, value);
    return true;
}

void* SceneAttribute::getValue() {
    if (!target) {
        Log::error("SceneAttribute::getValue() : node is NULL\n");
        static float zero;
        // Reset on each call, since a caller can write through the returned pointer. The static is
        // shared by all attributes, so copy the value before the next call.
        zero = 0.0f;
        return &zero;
    }
    // Selects types 1 to 3, 5 to 7 and 9 to 11, the translate, rotate and scale values. If the
    // frame gives no answer, the node is asked next.
    if (target->kind() == SceneNode::FrameNode && ((type >= 1 && type <= 3) || (type >= 5 && type <= 11 && type != 8)))
        if (Frame* frame = target->ownFrame()) {
            void* out = nullptr;
            if (frame->attributeValue(type, out))
                return out;
        }
    void* out = nullptr;
    if (target->getAttributeValue(*this, out))
        return out;
    if (type == Visibility) {
        static std::uint8_t shown;
        shown = target->isVisible() ? 1 : 0;
        return &shown;
    }
    Log::infof("SceneAttribute::getValue(%s) : unable to get value for attribute\n", printable(target->name()));
    std::printf("SceneAttribute::getValue(%s) : unable to get value for attribute\n", printable(target->name()));
    return nullptr;
}

SceneAttributeList::~SceneAttributeList() {
    // A deletion can lower its target's count, so the targets must still be alive here.
    for (SceneAttribute* attribute : attributes)
        delete attribute;
}

int SceneAttributeList::remove(SceneAttribute* attribute) {
    const int at = attributes.indexOf(attribute);
    if (at >= 0)
        attributes.remove(at);
    return at;
}

bool SceneAttributeList::bindChannel(AnimationTrack* track) {
    if (!track)
        return false;
    for (SceneAttribute* attribute : attributes)
        if (attribute && attribute->name == track->name) {
            attribute->setChannel(track);
            return true;
        }
    Log::warningf("Attribute %s not found for SceneNode", printable(track->name));
    return false;
}

} // namespace Vantorel

#pragma once

#include "AnimationTrack.h"
#include "AssetManager.h"

namespace Vantorel {

class AnimationTrackManager : public AssetStore<AnimationTrackManager, AnimationTrack> {
public:
    AnimationTrackManager();
    ~AnimationTrackManager() override;

    // Lists every track on the debug channel, then deletes them.
    void clear() override;
    int length() override { return count(); }
    void remove(const void* track) override { unlink(track); }

protected:
    void reportRollback(AnimationTrack* track, int count) override;
};

} // namespace Vantorel

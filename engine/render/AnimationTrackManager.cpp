/*
 * Logs and deletes the animation tracks held by the asset store, on request or on destruction.
 */
#include "AnimationTrackManager.h"

#include "Log.h"
#include "Printable.h"

namespace Vantorel {

AnimationTrackManager::AnimationTrackManager() : AssetStore("AnimationTrackManager") {}

AnimationTrackManager::~AnimationTrackManager() {
    clear();
}

void AnimationTrackManager::clear() {
    Log::debugf("AnimationTrackManager::clear %d Animation Track\n", count());
    int index = 0;
    for (AnimationTrack* track : assets)
        Log::debugf("AnimationTrack[%d] %s address %p\n", index++, printable(track->name), static_cast<void*>(track));
    index = 0;
    for (AnimationTrack* track : assets) {
        Log::debugf("deleting model %d address %p\n", index++, static_cast<void*>(track));
        delete track;
    }
    // The base destructor runs deleteAll afterwards; emptying the list keeps it from deleting the
    // same tracks twice.
    assets.clear();
}

// The store calls this after unlinking the track but before deleting it, so the name is still
// readable.
void AnimationTrackManager::reportRollback(AnimationTrack* track, int left) {
    Log::debugf("rolleback animation track %s %d\n", printable(track->name), left);
}

} // namespace Vantorel

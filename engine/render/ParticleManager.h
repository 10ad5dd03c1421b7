/*
 * Binds the shared asset store to particle systems, with clear() passed straight to the store's
 * deleteAll().
 */
#pragma once

#include "AssetManager.h"
#include "ParticleSystem.h"

namespace Vantorel {

class ParticleManager : public AssetStore<ParticleManager, ParticleSystem> {
public:
    ParticleManager();
    ~ParticleManager() override;

    void clear() override { deleteAll(); }

protected:
    void reportRollback(ParticleSystem* system, int count) override;
};

} // namespace Vantorel

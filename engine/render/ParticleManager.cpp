/*
 * Names the store of particle systems and logs one debug line, with number and name, for a system
 * reported during rollback.
 */
#include "ParticleManager.h"

#include "Log.h"
#include "Printable.h"

namespace Vantorel {

ParticleManager::ParticleManager() : AssetStore("ParticleManager") {}

ParticleManager::~ParticleManager() = default;

void ParticleManager::reportRollback(ParticleSystem* system, int left) {
    Log::debugf("rolleback particle system [%d] %s\n", left, printable(system->name()));
}

} // namespace Vantorel

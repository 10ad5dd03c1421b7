/*
 * Builds a pipeline with the engine's seven managers for the tests and fetches a manager from it
 * by class.
 */
#pragma once

#include "AnimationTrackManager.h"
#include "AssetPipeline.h"
#include "FontManager.h"
#include "MaterialManager.h"
#include "ModelManager.h"
#include "ParticleManager.h"
#include "ShaderManager.h"
#include "TextureManager.h"

#include <memory>

namespace Vantorel::Testing {

// The pipeline as the engine core builds it at start-up, managers in its order.
inline std::unique_ptr<AssetPipeline> buildCorePipeline() {
    auto pipeline = std::make_unique<AssetPipeline>();
    // A class draws its key when its first manager is constructed, so in a fresh process this
    // order gives the keys 0 to 6.
    pipeline->addManager(new MaterialManager());
    pipeline->addManager(new TextureManager());
    pipeline->addManager(new ShaderManager());
    pipeline->addManager(new ModelManager());
    pipeline->addManager(new FontManager());
    pipeline->addManager(new ParticleManager());
    pipeline->addManager(new AnimationTrackManager());
    return pipeline;
}

template <class Manager> Manager* managerOf(AssetPipeline& pipeline) {
    // The static cast relies on each key belonging to one manager class. A failed lookup stays
    // null.
    return static_cast<Manager*>(pipeline.manager(Manager::typeKey()));
}

} // namespace Vantorel::Testing

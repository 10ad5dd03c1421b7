/*
 * Specialises the asset store for shader programs: clear hands over to deleteAll, and rollback
 * reports are overridden.
 */
#pragma once

#include "AssetManager.h"
#include "ShaderProgram.h"

namespace Vantorel {

class ShaderManager : public AssetStore<ShaderManager, ShaderProgram> {
public:
    ShaderManager();
    ~ShaderManager() override;

    void clear() override { deleteAll(); }

protected:
    void reportRollback(ShaderProgram* program, int count) override;
};

} // namespace Vantorel

/*
 * Names the shader program store for its AssetStore base and logs a debug line for each rollback
 * reported.
 */
#include "ShaderManager.h"

#include "Log.h"
#include "Printable.h"

namespace Vantorel {

ShaderManager::ShaderManager() : AssetStore("ShaderManager") {}

ShaderManager::~ShaderManager() = default;

void ShaderManager::reportRollback(ShaderProgram* program, int left) {
    Log::debugf("rolleback shader %s %d\n", printable(program->name()), left);
}

} // namespace Vantorel

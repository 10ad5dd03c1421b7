#pragma once

#include "List.h"
#include "Str.h"

namespace Vantorel {

class AssetManager;

// The registry of asset managers. The first pipeline constructed becomes the process's
// current one and stays so until it is destroyed; used on the engine's thread only.
class AssetPipeline {
public:
    AssetPipeline();
    AssetPipeline(const AssetPipeline&) = delete;
    AssetPipeline& operator=(const AssetPipeline&) = delete;
    // Deletes every registered manager, and with them their assets.
    ~AssetPipeline();

    static AssetPipeline* current();

    // The pipeline owns the manager from now on.
    void addManager(AssetManager* manager);
    // The first registered manager with that key, or null with the error text set.
    AssetManager* manager(int key);
    const Str& error() const { return errorText; }

private:
    List<AssetManager*> managers;
    Str errorText;
};

} // namespace Vantorel

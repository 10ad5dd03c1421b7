#pragma once

#include "AssetManager.h"
#include "Material.h"

namespace Vantorel {

class MaterialManager : public AssetStore<MaterialManager, Material> {
public:
    MaterialManager();
    ~MaterialManager() override;

    void clear() override { deleteAll(); }
    int length() override { return count(); }

    Material* find(const Str& name);
    // The first material of that name at position start or later.
    Material* findFrom(const Str& name, int start);

protected:
    void reportRollback(Material* material, int count) override;
};

} // namespace Vantorel

#pragma once

namespace Vantorel {

class AssetManager;

// Base of the assets a manager takes by pointer (models): it knows the manager that holds it.
class Asset {
public:
    virtual ~Asset() = default;

    AssetManager* manager() const { return holder; }
    void setManager(AssetManager* manager) { holder = manager; }

private:
    AssetManager* holder = nullptr;
};

} // namespace Vantorel

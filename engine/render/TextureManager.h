#pragma once

#include "AssetManager.h"
#include "Texture.h"

namespace Vantorel {

// Textures by name. A second load of a held name shares the pixels instead of reading the file.
class TextureManager : public AssetStore<TextureManager, Texture> {
public:
    TextureManager();
    ~TextureManager() override;

    void clear() override;
    int length() override { return count(); }
    void pushfront() override;

    Texture* find(const Str& name);
    // A held name gives a new texture over the held one's pixels and device texture.
    Texture* load(const Str& name);
    // A held name with unique off gives the held texture itself.
    Texture* load(const Str& name, bool deviceResident, bool unique, bool mipmaps, unsigned wrapMode,
                  bool linearFilter);

protected:
    void beforeRollback(int mark) override;
    void reportRollback(Texture* texture, int count) override;
};

} // namespace Vantorel

#pragma once

#include "AssetManager.h"
#include "GameFont.h"

namespace Vantorel {

// Fonts by name, size and luminance inversion; the same file name in another folder counts
// as the same font.
class FontManager : public AssetStore<FontManager, GameFont> {
public:
    FontManager();
    ~FontManager() override;

    void clear() override;
    int length() override { return count(); }

    GameFont* load(const Str& name, int size, bool invertLuminance, bool invertAlpha, bool mipmaps);
    // Joined before font names by the engine core.
    const Str& folder() const { return folderText; }
    void setFolder(const Str& folder) { folderText = folder; }

protected:
    void reportRollback(GameFont* font, int count) override;

private:
    Str folderText;
};

} // namespace Vantorel

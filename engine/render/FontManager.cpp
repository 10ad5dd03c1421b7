/*
 * Loads fonts on demand, hands out the same object for a repeated request, and deletes them all in
 * clear. Callers get plain pointers that clear makes invalid.
 */
#include "FontManager.h"

#include "Log.h"
#include "Printable.h"

#include <cstdio>

namespace Vantorel {

FontManager::FontManager() : AssetStore("FontManager") {}

FontManager::~FontManager() {
    // A base destructor could not reach this class's override, so the fonts are deleted here.
    clear();
}

void FontManager::clear() {
    std::printf("FontManager::clearing %d fonts\n", count());
    for (GameFont* font : assets) {
        std::printf("deleteing font %s\n", printable(font->name()));
        delete font;
    }
    assets.clear();
}

void FontManager::reportRollback(GameFont* font, int left) {
    Log::debugf("rolleback font [%d] %s\n", left, printable(font->name()));
}

GameFont* FontManager::load(const Str& name, int size, bool invertLuminance, bool invertAlpha, bool mipmaps) {
    const Str fileName = name.getFileName();
    for (GameFont* font : assets)
        if ((font->name() == name || font->name().getFileName() == fileName) && font->size() == size &&
            font->invertsLuminance() == invertLuminance)
            return font;
    GameFont* font = new GameFont(name, size, invertLuminance, invertAlpha, mipmaps);
    if (!font->initialize(nullptr)) {
        // The error text is taken before the font that holds it is deleted.
        errorText = font->error();
        delete font;
        return nullptr;
    }
    append(font);
    return font;
}

} // namespace Vantorel

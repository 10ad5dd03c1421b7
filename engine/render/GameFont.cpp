/*
 * Puts a font asset in front of a FontMap that is built on demand. Initialization creates and
 * loads the map, and a size change triggers the same step when no map exists yet. After that the
 * drawing and measuring calls pass their arguments on to it, some after a check against the
 * maximum width. The static loader is a separate way in, which asks the current pipeline's font
 * manager for a font and builds nothing itself.
 */
#include "GameFont.h"

#include "AssetPipeline.h"
#include "FontManager.h"
#include "FontMap.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Printable.h"

namespace Vantorel {

namespace {

// Font atlases are the engine's only font faces.
constexpr int useFontMaps = 1;

} // namespace

GameFont::GameFont(const Str& name, int size, bool invertLum, bool invertAl, bool withMipmaps)
    : nameText(name), sizeValue(size), invertLuminance(invertLum), invertAlpha(invertAl), mipmaps(withMipmaps) {}

GameFont::~GameFont() {
    delete faceValue;
}

// Once a face exists, further calls return true without rebuilding it, so vertex colours passed
// then are ignored. After a failure the face stays null and the next call tries again.
bool GameFont::initialize(const unsigned char* vertexColours) {
    if (faceValue) {
        Log::debugf("GameFont::initialize() : font %s already initialized\n", printable(nameText));
        return true;
    }
    if (!GraphicsDevice::current()) {
        errorText.format("unable to initialize font %s, graphics device is null\n", printable(nameText));
        Log::error(errorText);
        return false;
    }
    Log::debugf("GameFont::initialize %s UseFontMaps %d\n", printable(nameText), useFontMaps);
    FontMap* map = new FontMap(nameText, sizeValue, invertLuminance, invertAlpha, mipmaps, vertexColours);
    // The face is stored only after loading succeeds, so the forwarding methods never reach a map
    // that failed to load.
    if (map->load()) {
        faceValue = map;
        return true;
    }
    delete map;
    errorText = "face is null\n";
    return false;
}

void GameFont::drawBackground(float x, float y, const Str& text, float scale, const Color& colour, float padding,
                              float maxWidth) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!faceValue || !device)
        return;
    // The maximum is a right edge in the same coordinates as x, not a length. With x 10, text
    // width 50 and scale 2 the edge is 110, and a maximum of 100 cuts it to 100. Padding is added
    // after the cut, so padding 4 gives a quad from 6 to 104.
    float right = x + faceValue->textWidth(text) * scale;
    if (maxWidth != 0 && right > maxWidth)
        right = maxWidth;
    device->DrawQuad(Vector3D(x - padding, y - padding, 0),
                     Vector3D(right + padding, faceValue->ascender() * scale + y + padding, 0), colour, nullptr,
                     RasterMode{1, 1});
}

void GameFont::printWide(float x, float y, float scale, const std::u16string& text, const Color& colour,
                         float maxWidth) {
    // A maximum of 0 means no limit. With x 50, a maximum of 40 draws nothing, while 50 still goes
    // to the face.
    if (faceValue && !(maxWidth != 0 && maxWidth < x))
        faceValue->printScaled(x, y, scale, scale, text, colour, maxWidth);
}

void GameFont::print(float x, float y, const Str& text) {
    if (faceValue)
        faceValue->print(Vector3D(x, y, 0), 1.0f, text, Color(1, 1, 1, 1));
}

void GameFont::print(float x, float y, const Str& text, const Color& colour, float scale) {
    if (faceValue)
        faceValue->print(Vector3D(x, y, 0), scale, text, colour);
}

void GameFont::print(float x, float y, float scale, const Str& text, const Color& colour, float maxWidth) {
    if (faceValue && !(maxWidth != 0 && maxWidth < x))
        faceValue->printScaled(x, y, scale, scale, text, colour, maxWidth);
}

// Unlike the scaled prints, this has no early exit on the maximum width; the value goes to the
// face as given.
void GameFont::printAt(float x, float y, const Str& text, const Color& colour, float maxWidth) {
    if (faceValue)
        faceValue->print(x, y, text, colour, maxWidth);
}

void GameFont::setSize(int size) {
    // The size is stored first because initialize() builds the map from it, so a font without a
    // face gets one at the new size straight away.
    sizeValue = size;
    if (faceValue)
        faceValue->setPointSize(size);
    else
        initialize(nullptr);
}

float GameFont::lineHeight() {
    return faceValue ? faceValue->lineHeight() : 0;
}

float GameFont::descender() {
    return faceValue ? faceValue->descender() : 0;
}

float GameFont::ascender() {
    return faceValue ? faceValue->ascender() : 0;
}

float GameFont::textWidth(const Str& text) {
    return faceValue ? faceValue->textWidth(text) : 0;
}

float GameFont::textWidth(const std::u16string& text) {
    return faceValue ? faceValue->textWidth(text) : 0;
}

float GameFont::width(const Str& text) {
    return faceValue ? faceValue->width(text) : 0;
}

float GameFont::textHeight(const Str& text) {
    return faceValue ? faceValue->textHeight(text) : 0;
}

// Without a face min and max are left untouched, so callers should set them beforehand.
void GameFont::bbox(const Str& text, Vector3D& min, Vector3D& max) {
    if (faceValue)
        faceValue->bbox(text, min, max);
}

// Without a face the result is 0 and nothing is written through index.
float GameFont::cursorIndex(float scale, const Str& text, float targetX, int* index) {
    return faceValue ? faceValue->cursorIndex(scale, text, targetX, index) : 0;
}

void GameFont::drawCaretMarks(float x, float y, float scale, float height, const Str& text) {
    if (faceValue)
        faceValue->drawCaretMarks(x, y, scale, height, text);
}

float GameFont::cursorPosition(float scale, const std::u16string& text, int count) {
    return faceValue ? faceValue->cursorPosition(scale, text, count) : 0;
}

float GameFont::cursorPosition(float scale, const Str& text, int count) {
    return faceValue ? faceValue->cursorPosition(scale, text, count) : 0;
}

GameFont* GameFont::Load(const Str& name, int size, bool invertLum, bool invertAl, bool withMipmaps) {
    AssetPipeline* pipeline = AssetPipeline::current();
    if (!pipeline) {
        Log::errorf("GameFont::Load : AssetPipeline is null, cant load font\n");
        return nullptr;
    }
    // The cast is unchecked, so it relies on the manager found under this key being a FontManager.
    auto* fonts = static_cast<FontManager*>(pipeline->manager(FontManager::typeKey()));
    if (!fonts) {
        Log::errorf("GameCore::loadFont Unable to load font %s %d : FontManager is null\n", printable(name), size);
        return nullptr;
    }
    return fonts->load(name, size, invertLum, invertAl, withMipmaps);
}

} // namespace Vantorel

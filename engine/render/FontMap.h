#pragma once

#include "Array.h"
#include "FontCodeMap.h"
#include "FontMapGlyph.h"
#include "GDFace.h"
#include "Vector2D.h"

#include <vector>

namespace Vantorel {

class Geometry;
class Texture;

// A bitmap font atlas: "<name><size>.png" (else ".tga"), whose first channel is the glyph
// coverage, and the metrics text "<name><size>.txt" beside it. Prints one textured quad per
// glyph through the current device. Void (device texture id 0) until load succeeds.
class FontMap : public GDFace {
public:
    FontMap(const Str& name, int size, bool invertLuminance, bool invertAlpha, bool mipmaps,
            const unsigned char* vertexColours);
    ~FontMap() override;

    bool load() override;
    bool unload() override;
    bool setPointSize(int size) override;
    void print(const std::u16string& text, const void* argument) override;
    void printScaled(float x, float y, float scaleX, float scaleY, const std::u16string& text, const Color& colour,
                     float maxWidth) override;
    void print(const Vector3D& point, float scale, const Str& text, const Color& colour) override;
    void printScaled(float x, float y, float scaleX, float scaleY, const Str& text, const Color& colour,
                     float maxWidth) override;
    void print(float x, float y, const Str& text, const Color& colour, float maxWidth) override;
    float lineHeight() override;
    float descender() override;
    float ascender() override;
    float textWidth(const Str& text) override;
    float width(const std::u16string& text) override { return textWidth(text); }
    float width(const Str& text) override { return textWidth(text); }
    float textHeight(const Str& text) override;
    void bbox(const Str& text, Vector3D& min, Vector3D& max) override;
    void drawCaretMarks(float x, float y, float scale, float height, const Str& text) override;
    float cursorIndex(float scale, const Str& text, float targetX, int* index) override;
    float cursorPosition(float scale, const std::u16string& text, int count) override;
    float cursorPosition(float scale, const Str& text, int count) override;
    virtual void print(float x, float y, float z, const Str& text, const Color& colour, float maxWidth);
    virtual void print(float x, float y, const std::u16string& text, const Color& colour, float maxWidth);
    virtual void print(float x, float y, float z, const std::u16string& text, const Color& colour, float maxWidth);
    virtual float textWidth(const std::u16string& text);
    virtual void setTextureOffset(float u, float v);
    virtual void setMonospace(bool on) { monospace = on; }

    // The glyph for a character code, or null (reported as missing or invalid).
    const FontMapGlyph* glyph(int code);
    int glyphIndex(int code) const;
    int glyphCount() const { return glyphs.getNumElements(); }
    const Array<FontMapGlyph>& glyphList() const { return glyphs; }
    unsigned deviceTextureId() const { return deviceTexture; }
    bool isVoid() const { return deviceTexture == 0; }
    // The mean advance of the ASCII glyphs, or of all glyphs when there are none (icon fonts).
    float averageAdvance() const { return meanAdvance; }
    int atlasWidth() const { return widthValue; }
    int atlasHeight() const { return heightValue; }
    const Array<Vector2D>& quadPositions() const { return positions; }
    const Array<Vector2D>& quadTextureCoordinates() const { return textureCoordinates; }
    const Geometry* quadGeometry() const { return geometry; }
    Texture* texture() const { return atlas; }

private:
    template <class Text> void corePrint(float x, float y, float z, const Text& text, const Color& colour,
                                         float maxWidth, bool wide);
    template <class Text> float widthOf(const Text& text);
    template <class Text> float sumAdvances(float scale, const Text& text, int count);
    float advanceOf(const FontMapGlyph& g) const { return monospace ? meanAdvance : g.advance; }
    // How far a glyph is drawn from its pen position: its ink centred in the cell in monospace.
    float cellShift(const FontMapGlyph& g) const;
    float spaceWidth();
    // The glyph of a code point, or the placeholder drawn where the atlas has none.
    const FontMapGlyph* drawnGlyph(int code);
    void buildQuads();
    void freeAtlas();

    Texture* atlas = nullptr;
    unsigned deviceTexture = 0;
    int widthValue = 0;
    int heightValue = 0;
    bool mipmaps;
    bool monospace = false;
    float meanAdvance = 0;
    std::int32_t placeholderIndex = -1;
    Array<FontMapGlyph> glyphs;
    std::vector<std::int32_t> codeTable;
    Array<Vector2D> textureCoordinates;
    Array<Vector2D> positions;
    const unsigned char* vertexColours;
    Geometry* geometry = nullptr;
    bool invertLuminance;
    bool invertAlpha;
    float textureOffsetU = 0;
    float textureOffsetV = 0;
    FontCodeMap codeMap;
};

} // namespace Vantorel

/*
 * Draws and measures text with glyphs cut from one atlas image. Loading reads the metrics file,
 * turns the image into a luminance-alpha texture on the device, and builds four corners per glyph
 * in glyph order. Printing and measuring then follow one path: text is decoded into code points,
 * each code finds its glyph or a placeholder, and the pen moves by that glyph's advance. A zero
 * deviceTexture marks the font as void, and printing and cursor methods refuse to work until a
 * load succeeds.
 */
#include "FontMap.h"

#include "FileData.h"
#include "Folder.h"
#include "Geometry.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Printable.h"
#include "ProgramFolder.h"
#include "Texture.h"
#include "TextureData.h"
#include "VertexAttribute.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace Vantorel {

namespace {

constexpr int codeTableLength = 65536;

// Process-wide report budgets: a text full of missing glyphs must not flood the log.
int invalidIndexReports = 0;
int missingGlyphReports = 0;
// The set is shared by all fonts, so a code reported missing for one font is not reported again
// for another.
std::set<int>& reportedCodes() {
    static std::set<int> codes;
    return codes;
}

// Characters of a text by their code points. 8-bit texts are UTF-8 (commit messages, author
// names, paths); a byte that does not begin a well-formed sequence stands for itself as Latin-1,
// so texts in an older 8-bit encoding still print. Wide texts are UTF-16. nextCode returns the
// code point at i and moves i past it; indices stay byte or unit positions for the callers'
// cursors.
int lengthOf(const Str& text) {
    // A Str may hold a null pointer; it counts as empty, which keeps nextCode from reading through
    // it.
    return text.c_str() ? text.length() : 0;
}
int lengthOf(const std::u16string& text) {
    return int(text.size());
}
// The caller must keep i below the length. For the bytes E2 82 AC, the lead gives extra = 2 and
// the bits 0x2, and the two following bytes add 0x02 and 0x2C, which makes 0x20AC and moves i by
// 3.
int nextCode(const Str& text, int& i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.c_str());
    const int n = lengthOf(text);
    const int lead = s[i];
    int extra = 0, minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        extra = 1, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        extra = 2, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        extra = 3, minimum = 0x10000;
    // A sequence cut off by the end of the text is not read past it; its lead byte is returned
    // alone.
    if (extra > 0 && i + extra < n) {
        int code = lead & (0x3F >> extra);
        bool wellFormed = true;
        for (int k = 1; wellFormed && k <= extra; ++k) {
            wellFormed = (s[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so E0 is
        // returned by itself. Surrogate values are refused in the same way.
        if (wellFormed && code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            i += extra + 1;
            return code;
        }
    }
    ++i;
    return lead;
}
int nextCode(const std::u16string& text, int& i) {
    const int unit = text[size_t(i)];
    ++i;
    if (unit >= 0xD800 && unit <= 0xDBFF && i < lengthOf(text)) {
        const int low = text[size_t(i)];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++i;
            // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its
            // partner is returned unchanged.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

// The glyph drawn for a code point the atlas lacks: the replacement character, else '?'.
constexpr int replacementCharacter = 0xFFFD;

// The size is joined directly to the name: "mono" at size 12 with "png" asks for "mono12.png".
Str atlasPath(const Str& name, int size, const char* suffix) {
    Str path;
    path.format("%s%d.%s", printable(name), size, suffix);
    return resolveDataPath(path);
}

} // namespace

FontMap::FontMap(const Str& name, int size, bool invertLum, bool invertAl, bool withMipmaps,
                 const unsigned char* colours)
    : GDFace(name, size), mipmaps(withMipmaps), vertexColours(colours), invertLuminance(invertLum),
      invertAlpha(invertAl) {
    kind = 2;
}

FontMap::~FontMap() {
    freeAtlas();
}

// Clearing the pointers lets load, unload and the destructor all call this in any order without
// deleting twice.
void FontMap::freeAtlas() {
    delete atlas;
    atlas = nullptr;
    deviceTexture = 0;
    delete geometry;
    geometry = nullptr;
}

// The old atlas goes first, so a failed load leaves the font void even if it worked before. If the
// metrics load but the image fails, the glyphs are filled while deviceTexture stays 0.
bool FontMap::load() {
    freeAtlas();
    Str imagePath = atlasPath(name, pointSize, "png");
    // The png is preferred; without it the tga path is used, and a missing tga shows up as an
    // error when the image loads.
    if (!fileExists(imagePath))
        imagePath = atlasPath(name, pointSize, "tga");
    const Str metricsPath = atlasPath(name, pointSize, "txt");

    FileData metrics(metricsPath);
    if (!metrics.load()) {
        errorText = metrics.getError();
        return false;
    }
    codeTable.assign(codeTableLength, 0);
    codeMap.clear();
    std::vector<FontMapGlyph> accepted;
    // The monospace advance is the mean of the ASCII glyphs (all glyphs for an icon font), so
    // that the wider letters beyond ASCII do not spread digits and hexadecimal ids apart.
    float sum = 0, asciiSum = 0;
    int asciiCount = 0;
    Str line;
    while (metrics.readLine(line)) {
        FontMapGlyph g;
        int code = 0;
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        const int values = line.scanf("ascii %d size %f %f origin %f %f offset %f %f bound %f %f %f %f advance %f "
                                      "ascender %f descender %f",
                                      &code, &g.size[0], &g.size[1], &g.origin[0], &g.origin[1], &g.offset[0],
                                      &g.offset[1], &xmin, &ymin, &xmax, &ymax, &g.advance, &g.ascender, &g.descender);
        // A glyph line must yield its code and 13 numbers; any other line is skipped and takes up
        // no glyph index.
        if (values != 14)
            continue;
        const int index = int(accepted.size());
        if (code >= 0 && code < codeTableLength)
            codeTable[size_t(code)] = index;
        else
            Log::errorf("glyph code lookup error ; lookup table length is %d while glyph code index is %d",
                        codeTableLength, code);
        // A code beyond the table, such as 0x1F600, still enters the map, and the glyph lookups go
        // through the map. If a code appears twice, the later line wins.
        codeMap.insert(code, index);
        g.code = code;
        g.boundMin = Vector3D(xmin, ymin, 0);
        g.boundMax = Vector3D(xmax, ymax, 0);
        g.codeByte = std::uint8_t(code);
        accepted.push_back(g);
        sum += g.advance;
        if (code >= 32 && code < 127) {
            asciiSum += g.advance;
            ++asciiCount;
        }
    }
    glyphs.resize(0);
    glyphs.resize(int(accepted.size()));
    // The order must stay that of accepted, because codeMap already holds these positions.
    for (const FontMapGlyph& g : accepted)
        glyphs.append(g);
    if (asciiCount > 0)
        meanAdvance = asciiSum / float(asciiCount);
    else if (!accepted.empty())
        meanAdvance = sum / float(accepted.size());
    placeholderIndex = -1;
    // The && means '?' is looked up only when the replacement character is missing, so it cannot
    // overwrite a match. The index -1 means that drawnGlyph has no placeholder to give.
    if (!codeMap.find(replacementCharacter, placeholderIndex) && !codeMap.find('?', placeholderIndex))
        placeholderIndex = -1;

    // This texture only serves to decode the image; its pixels are converted into luminanceAlpha
    // before it is deleted.
    Texture* image = new Texture(imagePath, "", false, false);
    if (!image->load(9, true)) {
        errorText = image->error();
        delete image;
        return false;
    }
    const TextureData* pixels = image->data();
    widthValue = pixels->width();
    heightValue = pixels->height();
    const int channels = pixels->channels();
    std::vector<unsigned char> luminanceAlpha(size_t(widthValue) * size_t(heightValue) * 2);
    const unsigned char lumMask = invertLuminance ? 255 : 0;
    const unsigned char alphaMask = invertAlpha ? 255 : 0;
    for (int j = 0; j < heightValue; ++j)
        for (int k = 0; k < widthValue; ++k) {
            const size_t at = size_t(k) + size_t(j) * size_t(widthValue);
            // Only the first channel of each pixel is used, for both output bytes. XOR with 255
            // inverts: a value of 200 with only luminance inverted becomes luminance 55 and alpha
            // 200.
            const unsigned char t = pixels->pixels()[at * size_t(channels)];
            luminanceAlpha[at * 2] = t ^ lumMask;
            luminanceAlpha[at * 2 + 1] = t ^ alphaMask;
        }
    delete image;

    GraphicsDevice* device = GraphicsDevice::current();
    const unsigned id = device ? device->upload(luminanceAlpha.data(), 10, widthValue, heightValue, mipmaps) : 0;
    // Having no current device also gives id 0 and fails the load.
    if (id == 0) {
        // A font without its atlas on the device stays void rather than printing nothing.
        errorText.format("FontMap::load - unable to upload the atlas of font %s %d\n", printable(name), pointSize);
        Log::error(errorText);
        return false;
    }
    deviceTexture = id;
    atlas = new Texture(new TextureData(widthValue, heightValue, 2, id), false);
    // This comes last because it needs the glyphs and the atlas size to turn pixels into texture
    // coordinates.
    buildQuads();
    return true;
}

// Each glyph appends its corners as low left, low right, high left, high right, so entries 0 and 3
// are opposite corners, which is what corePrint relies on. A 10 by 12 glyph with offset (1, 3)
// spans (-1, -3) to (9, 9) around the pen; with origin 64 in an atlas 256 wide, its left u is
// 0.25.
void FontMap::buildQuads() {
    const int n = glyphs.getNumElements();
    positions.resize(0);
    positions.resize(n * 4);
    textureCoordinates.resize(0);
    textureCoordinates.resize(n * 4);
    const float w = float(widthValue), h = float(heightValue);
    for (int g = 0; g < n; ++g) {
        const FontMapGlyph& glyph = glyphs.getData()[g];
        const float gw = glyph.size[0], gh = glyph.size[1];
        const float ox = glyph.offset[0], oy = glyph.offset[1];
        const float uLeft = glyph.origin[0] / w, vBottom = glyph.origin[1] / h;
        const float uRight = (gw + glyph.origin[0]) / w, vTop = (gh + glyph.origin[1]) / h;
        positions.append(Vector2D(-ox, -oy));
        positions.append(Vector2D(gw - ox, -oy));
        positions.append(Vector2D(-ox, gh - oy));
        positions.append(Vector2D(gw - ox, gh - oy));
        textureCoordinates.append(Vector2D(uLeft, vBottom));
        textureCoordinates.append(Vector2D(uRight, vBottom));
        textureCoordinates.append(Vector2D(uLeft, vTop));
        textureCoordinates.append(Vector2D(uRight, vTop));
    }
    geometry = new Geometry(6, RasterMode{1, 0});
    // The attributes are given pointers into the arrays, so both arrays must be complete before
    // this point.
    geometry->addAttribute(
        new VertexAttribute("Position", "Vertex Position Data", 0, 0, 2, 2, 0, positions.getData(), 0));
    geometry->addAttribute(
        new VertexAttribute("UVs", "Vertex Texture Coordinates", 0, 2, 2, 2, 0, textureCoordinates.getData(), 0));
    if (vertexColours)
        geometry->addAttribute(new VertexAttribute("color", "Vertex Colors", 0, 3, 4, 4, 0, vertexColours, 0));
}

bool FontMap::unload() {
    // The geometry was built from pointers into the arrays below, so it is deleted before they are
    // emptied.
    freeAtlas();
    glyphs.resize(0);
    codeMap.clear();
    positions.resize(0);
    textureCoordinates.resize(0);
    return true;
}

bool FontMap::setPointSize(int) {
    Log::warningf("FontMap::setPointSize not implemented\n");
    return false;
}

// Gives -1 for a missing code, without a log entry or a placeholder.
int FontMap::glyphIndex(int code) const {
    std::int32_t index = -1;
    return codeMap.find(code, index) ? index : -1;
}

// The pointer leads into the glyph array, so it must not be kept across a load or unload.
const FontMapGlyph* FontMap::glyph(int code) {
    const int count = glyphs.getNumElements();
    if (count == 0) {
        Log::warningf("FontMap::glyph - font %s is void\n", printable(name));
        return nullptr;
    }
    std::int32_t index = 0;
    if (!codeMap.find(code, index)) {
        // The budget is tested before the code is inserted, so the set stops growing after 50
        // reports. A missing space is never reported.
        if (code != 32 && missingGlyphReports < 50 && reportedCodes().insert(code).second) {
            ++missingGlyphReports;
            Log::warningf("FontMap::glyph missing glyph %d for font %s\n", code, printable(name));
        }
        return nullptr;
    }
    if (index < 0 || index >= count) {
        if (invalidIndexReports < 20) {
            ++invalidIndexReports;
            Log::errorf("FontMap::glyph invalid glyph index %d for code %d in font %s (glyph count %d)\n", index, code,
                        printable(name), count);
        }
        return nullptr;
    }
    return &glyphs.getData()[index];
}

// Printing and measuring both come through here, so a placeholder takes the same room in a width
// as on the screen. Null means the character is skipped.
const FontMapGlyph* FontMap::drawnGlyph(int code) {
    if (const FontMapGlyph* g = glyph(code))
        return g;
    if (placeholderIndex >= 0 && placeholderIndex < glyphs.getNumElements())
        return &glyphs.getData()[placeholderIndex];
    return nullptr;
}

float FontMap::cellShift(const FontMapGlyph& g) const {
    // In monospace every glyph gets the same cell; drawn at the cell's left, a narrow letter
    // leaves its blank all on one side ("5254f 5dc"). Its ink, as the atlas bounds it, goes in
    // the middle instead; cursor positions and widths stay those of the cells.
    if (!monospace || !(g.boundMax.x > g.boundMin.x))
        return 0;
    // With a mean advance of 8 and ink from 1 to 4, the shift is (8 - 3) * 0.5 - 1 = 1.5. The ink
    // then runs from 2.5 to 5.5, with 2.5 free on either side.
    return (meanAdvance - (g.boundMax.x - g.boundMin.x)) * 0.5f - g.boundMin.x;
}

float FontMap::spaceWidth() {
    if (monospace)
        return meanAdvance;
    std::int32_t index = 0;
    // The map is asked directly, so a font without a space falls through to the mean advance, and
    // to 12 if that is not positive.
    if (codeMap.find(32, index) && index >= 0 && index < glyphs.getNumElements())
        return glyphs.getData()[index].advance;
    return meanAdvance > 0 ? meanAdvance : 12.0f;
}

// Shared by both text types; wide switches off the texture offset and adds a second limit test
// after each advance. maxWidth is compared with the pen itself, so it is a right edge in the
// coordinates of x and not a length: starting at 100 with 150 leaves room for 50. Zero means no
// limit.
template <class Text>
void FontMap::corePrint(float x, float y, float z, const Text& text, const Color& colour, float maxWidth, bool wide) {
    if (!deviceTexture) {
        Log::errorf("FontMap::print - font %s is void\n", printable(name));
        return;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->enableTexture();
    device->bind2D(deviceTexture);
    // The tab is cut to a whole number: a space of 4.5 gives 13. It is added to the pen and does
    // not align to columns.
    const float tab = float(int(3 * spaceWidth()));
    const float offsetU = wide ? 0.0f : textureOffsetU;
    const float offsetV = wide ? 0.0f : textureOffsetV;
    const int n = lengthOf(text);
    for (int i = 0; i < n;) {
        const int code = nextCode(text, i);
        if (code == 9) {
            x += tab;
            continue;
        }
        // Only the first line of a text is drawn. Leaving by break still reaches disableTexture.
        if (code == 10)
            break;
        const FontMapGlyph* g = drawnGlyph(code);
        if (!g)
            continue;
        if (maxWidth != 0 && x - g->offset[0] > maxWidth)
            break;
        // The pointer's distance from the array start is the glyph index, also for the
        // placeholder. Glyph 5 has its corners at 20 to 23.
        const int q = int(g - glyphs.getData()) * 4;
        const Vector2D& low = textureCoordinates.getData()[q];
        const Vector2D& high = textureCoordinates.getData()[q + 3];
        device->pushMatrix();
        // The centring shift moves only the quad, not the pen, and the matrix is restored after
        // each glyph so that translations do not add up.
        device->translate(x + cellShift(*g), y, z);
        device->DrawQuad(positions.getData()[q], positions.getData()[q + 3], Vector2D(low.x + offsetU, low.y + offsetV),
                         Vector2D(high.x + offsetU, high.y + offsetV), colour, nullptr);
        device->popMatrix();
        x += advanceOf(*g);
        if (wide && maxWidth != 0 && x > maxWidth)
            break;
    }
    device->disableTexture();
}

void FontMap::print(float x, float y, float z, const Str& text, const Color& colour, float maxWidth) {
    corePrint(x, y, z, text, colour, maxWidth, false);
}

void FontMap::print(float x, float y, const Str& text, const Color& colour, float maxWidth) {
    corePrint(x, y, 0.0f, text, colour, maxWidth, false);
}

void FontMap::print(float x, float y, float z, const std::u16string& text, const Color& colour, float maxWidth) {
    corePrint(x, y, z, text, colour, maxWidth, true);
}

void FontMap::print(float x, float y, const std::u16string& text, const Color& colour, float maxWidth) {
    corePrint(x, y, 0.0f, text, colour, maxWidth, true);
}

void FontMap::print(const std::u16string&, const void*) {
    std::printf("FontMap print using wchar not implemented\n");
    Log::errorf("FontMap print using wchar not implemented\n");
}

void FontMap::printScaled(float x, float y, float scaleX, float scaleY, const std::u16string& text,
                          const Color& colour, float maxWidth) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushMatrix();
    device->scale(scaleX, scaleY, 0);
    // Position and limit are divided by the scale because the matrix multiplies them again: x =
    // 100 at scale 2 is passed as 50 and lands at 100. Both scales must therefore be non-zero. A
    // limit of 0 stays 0, still meaning none.
    corePrint(x / scaleX, y / scaleY, 0.0f, text, colour, maxWidth / scaleX, true);
    device->popMatrix();
}

void FontMap::printScaled(float x, float y, float scaleX, float scaleY, const Str& text, const Color& colour,
                          float maxWidth) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushMatrix();
    device->scale(scaleX, scaleY, 0);
    print(x / scaleX, y / scaleY, text, colour, maxWidth / scaleX);
    device->popMatrix();
}

void FontMap::print(const Vector3D& point, float scale, const Str& text, const Color& colour) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushMatrix();
    device->scale(scale, scale, 0);
    corePrint(point.x / scale, point.y / scale, point.z / scale, text, colour, 0.0f, false);
    device->popMatrix();
}

float FontMap::lineHeight() {
    if (glyphs.getNumElements() == 0) {
        Log::warningf("FontMap::lineHeight - font %s is void\n", printable(name));
        return 0;
    }
    // The first glyph speaks for the whole font, here and in ascender and descender. An ascender
    // of 10 and a descender of -3 give 13.
    return glyphs.getData()[0].ascender - glyphs.getData()[0].descender;
}

float FontMap::descender() {
    if (glyphs.getNumElements() == 0) {
        Log::warningf("FontMap::descender - font %s is void\n", printable(name));
        return 0;
    }
    return glyphs.getData()[0].descender;
}

float FontMap::ascender() {
    if (glyphs.getNumElements() == 0) {
        Log::warningf("FontMap::ascender - font %s is void\n", printable(name));
        return 0;
    }
    return glyphs.getData()[0].ascender;
}

// Needs only the metrics, not the device texture, and returns 0 without a log entry when there are
// no glyphs.
template <class Text> float FontMap::widthOf(const Text& text) {
    if (glyphs.getNumElements() == 0)
        return 0;
    float sum = 0;
    for (int i = 0; i < lengthOf(text);)
        if (const FontMapGlyph* g = drawnGlyph(nextCode(text, i)))
            sum += advanceOf(*g);
    return sum;
}

float FontMap::textWidth(const Str& text) {
    return widthOf(text);
}

float FontMap::textWidth(const std::u16string& text) {
    return widthOf(text);
}

float FontMap::textHeight(const Str&) {
    Log::warningf("FontMap::textHeight not implemented\n");
    return 0;
}

void FontMap::bbox(const Str&, Vector3D&, Vector3D&) {
    Log::warningf("FontMap::bbox not implemented\n");
}

template <class Text> float FontMap::sumAdvances(float scale, const Text& text, int count) {
    if (!deviceTexture) {
        Log::errorf("FontMap::cursorPosition - font %s is void\n", printable(name));
        return 0;
    }
    // The count is in bytes or UTF-16 units, not characters. A count that ends inside a character
    // includes all of it: for the two bytes C3 A9, a count of 1 adds the full advance.
    const int n = std::min(count, lengthOf(text));
    float x = 0;
    for (int i = 0; i < n;)
        if (const FontMapGlyph* g = drawnGlyph(nextCode(text, i)))
            x += scale * advanceOf(*g);
    return x;
}

float FontMap::cursorPosition(float scale, const std::u16string& text, int count) {
    return sumAdvances(scale, text, count);
}

float FontMap::cursorPosition(float scale, const Str& text, int count) {
    return sumAdvances(scale, text, count);
}

// Finds the character boundary nearest to targetX, returning its x and storing its byte position.
// With advances of 10 and a target of 14, x = 10 is 4 away and x = 20 is 6 away, so the result is
// 10 with index 1. The index can be passed to cursorPosition as its count.
float FontMap::cursorIndex(float scale, const Str& text, float targetX, int* index) {
    if (index)
        *index = 0;
    if (!deviceTexture) {
        Log::errorf("FontMap::cursorPosition - font %s is void\n", printable(name));
        return 0;
    }
    float best = 0, bestDistance = std::fabs(targetX);
    int bestIndex = 0;
    float x = 0;
    const int n = lengthOf(text);
    for (int i = 0; i < n;) {
        const FontMapGlyph* g = drawnGlyph(nextCode(text, i));
        if (!g)
            continue;
        x += scale * advanceOf(*g);
        const float distance = std::fabs(x - targetX);
        // The distance must shrink strictly, so a target midway between two boundaries keeps the
        // left one.
        if (!(distance < bestDistance))
            break;
        best = x;
        bestDistance = distance;
        bestIndex = i;
    }
    if (index)
        *index = bestIndex;
    return best;
}

// Draws a mark before each glyph found and one after the last, using the same advances as
// cursorPosition.
void FontMap::drawCaretMarks(float x, float y, float scale, float height, const Str& text) {
    if (!deviceTexture) {
        Log::errorf("FontMap::cursorPosition - font %s is void\n", printable(name));
        return;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    const int n = lengthOf(text);
    if (!device || n == 0)
        return;
    const float lh = lineHeight();
    const Color mark(0, 0, 0, 0.75f);
    auto line = [&](float at, const FontMapGlyph& g) {
        // Adding the descender back to the line height gives the top. With ascender 10, descender
        // -3, height 2 and y = 100, the mark runs from 120 to 94.
        device->DrawLine(Vector3D(at, (lh + g.descender) * height + y, 0), Vector3D(at, g.descender * height + y, 0),
                         mark, 1);
    };
    const FontMapGlyph* last = nullptr;
    for (int i = 0; i < n;) {
        last = drawnGlyph(nextCode(text, i));
        if (!last)
            continue;
        line(x, *last);
        x += scale * advanceOf(*last);
    }
    if (last)
        line(x, *last);
}

// The offset is in texture coordinates, so 0.5 is half the atlas. It stays in force for later
// 8-bit texts; UTF-16 texts ignore it.
void FontMap::setTextureOffset(float u, float v) {
    textureOffsetU = u;
    textureOffsetV = v;
}

} // namespace Vantorel

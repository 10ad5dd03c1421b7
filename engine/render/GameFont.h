#pragma once

#include "Color.h"
#include "Str.h"
#include "Vector3D.h"

#include <string>

namespace Vantorel {

class FontMap;

// The font asset the engine holds: a name, a size and three flags, with the face it owns.
// Every forwarding operation does nothing and gives 0 while there is no face.
class GameFont {
public:
    GameFont(const Str& name, int size, bool invertLuminance, bool invertAlpha, bool mipmaps);
    GameFont(const GameFont&) = delete;
    GameFont& operator=(const GameFont&) = delete;
    virtual ~GameFont();

    virtual bool initialize(const unsigned char* vertexColours);
    virtual void drawBackground(float x, float y, const Str& text, float scale, const Color& colour, float padding,
                                float maxWidth);
    // The scaled prints draw nothing when a maximum width (not 0) is below x.
    virtual void printWide(float x, float y, float scale, const std::u16string& text, const Color& colour,
                           float maxWidth);
    virtual void print(float x, float y, const Str& text);
    virtual void print(float x, float y, const Str& text, const Color& colour, float scale);
    virtual void print(float x, float y, float scale, const Str& text, const Color& colour, float maxWidth);
    virtual void printAt(float x, float y, const Str& text, const Color& colour, float maxWidth);
    virtual void setSize(int size);
    virtual float lineHeight();
    virtual float descender();
    virtual float ascender();
    virtual float textWidth(const Str& text);
    virtual float textWidth(const std::u16string& text);
    virtual float width(const Str& text);
    virtual float textHeight(const Str& text);
    virtual const Str& name() const { return nameText; }
    virtual int size() const { return sizeValue; }
    virtual void bbox(const Str& text, Vector3D& min, Vector3D& max);
    virtual const Str& error() const { return errorText; }
    virtual float cursorIndex(float scale, const Str& text, float targetX, int* index);
    virtual void drawCaretMarks(float x, float y, float scale, float height, const Str& text);
    virtual float cursorPosition(float scale, const std::u16string& text, int count);
    virtual float cursorPosition(float scale, const Str& text, int count);

    // Through the current pipeline's font manager; null when there is none or loading fails.
    static GameFont* Load(const Str& name, int size, bool invertLuminance, bool invertAlpha, bool mipmaps);

    FontMap* face() const { return faceValue; }
    bool invertsLuminance() const { return invertLuminance; }

private:
    Str nameText;
    int sizeValue;
    FontMap* faceValue = nullptr;
    Str errorText;
    bool invertLuminance;
    bool invertAlpha;
    bool mipmaps;
};

} // namespace Vantorel

/*
 * Defines the interface through which fonts are loaded, measured and drawn, whatever their source,
 * with the few fields that all faces share. Several operations come as a pair of overloads, one
 * for Str and one for 16-bit text.
 */
#pragma once

#include "Color.h"
#include "Str.h"
#include "Vector3D.h"

#include <string>

namespace Vantorel {

// The base of every device font face. Wide texts are 16-bit strings, one code per unit.
class GDFace {
public:
    // Only records the name and size. Loading is a separate step, as a virtual call made here
    // would not reach the derived class.
    GDFace(const Str& name, int pointSize) : name(name), pointSize(pointSize) {}
    // Virtual so that deleting a face through a GDFace pointer runs the derived destructor.
    virtual ~GDFace() = default;

    virtual bool load() = 0;
    virtual bool unload() = 0;
    virtual bool setPointSize(int size) = 0;
    // What argument points to is left to the derived face; the interface neither types nor owns
    // it.
    virtual void print(const std::u16string& text, const void* argument) = 0;
    virtual void printScaled(float x, float y, float scaleX, float scaleY, const std::u16string& text,
                             const Color& colour, float maxWidth) = 0;
    virtual void print(const Vector3D& point, float scale, const Str& text, const Color& colour) = 0;
    virtual void printScaled(float x, float y, float scaleX, float scaleY, const Str& text, const Color& colour,
                             float maxWidth) = 0;
    virtual void print(float x, float y, const Str& text, const Color& colour, float maxWidth) = 0;
    virtual float lineHeight() = 0;
    virtual float descender() = 0;
    virtual float ascender() = 0;
    virtual float textWidth(const Str& text) = 0;
    // FontMap answers both width overloads with textWidth.
    virtual float width(const std::u16string& text) = 0;
    virtual float width(const Str& text) = 0;
    virtual float textHeight(const Str& text) = 0;
    virtual void bbox(const Str& text, Vector3D& min, Vector3D& max) = 0;
    virtual void drawCaretMarks(float x, float y, float scale, float height, const Str& text) = 0;
    // The caret position nearest to targetX, and its character index when index is given.
    virtual float cursorIndex(float scale, const Str& text, float targetX, int* index) = 0;
    virtual float cursorPosition(float scale, const std::u16string& text, int count) = 0;
    virtual float cursorPosition(float scale, const Str& text, int count) = 0;

    // Returns a reference to the member, so it is valid only as long as the face and shows later
    // changes.
    const Str& error() const { return errorText; }

    Str name;
    int pointSize;
    Str errorText;
    int kind = 0;
};

} // namespace Vantorel

#pragma once

#include "Array.h"
#include "BezierPath.h"
#include "Color.h"
#include "GUI.h"

namespace Vantorel {

class Geometry;
class Texture;

// A panel: a filled rectangle with rounded Bezier corners and an optional border band, or
// a textured quad with an optional second layer. Setters only store; the geometry is rebuilt
// by update(), which every size change runs.
class GUIFrame : public GUI {
public:
    GUIFrame();
    ~GUIFrame() override;

    void render() override;
    void update() override;
    bool isFrame() override;
    virtual void renderBorder();
    virtual void renderBackground();

    void setCornerRadius(float value) { radius = value; }
    void setCornerCurvature(float value) { curvature = value; }
    void setColor(const Color& value) { fillColor = value; }
    void setHighlightColor(const Color& value) { highlightColor = value; }
    void setBorderColor(const Color& value) { borderColorValue = value; }
    void setBorderWidth(float value) { borderWidthValue = value; }
    void setTexture(Texture* texture) { backgroundTexture = texture; }

    BezierPath& path() { return fillOutline; }
    BezierPath& borderPath() { return borderOutline; }
    float cornerRadius() const { return radius; }
    Color& color() { return fillColor; }
    Color& borderColor() { return borderColorValue; }
    const Color& highlight() const { return highlightColor; }
    float borderWidth() const { return borderWidthValue; }
    Texture* texture() const { return backgroundTexture; }
    Geometry* fillGeometry() const { return fill; }
    Geometry* borderGeometry() const { return border; }
    const Array<Vector3D>& band() const { return bandVertices; }
    bool isHovered() const { return hoveredFlag; }
    void setHovered(bool on) { hoveredFlag = on; }

    // Owners assign the layer texture directly.
    Texture* layerTexture = nullptr;
    float textureCorner0[2] = {0, 0};
    float textureCorner1[2] = {1, 1};

    // Defaults read by every new frame.
    static Color defaultFillColor;
    static Color defaultBorderColor;
    static float defaultBorderWidth;
    static int defaultSegments;
    static float defaultCurvature;
    static float defaultRadius;

protected:
    // Draws the fill geometry at the widget's position in the current colour.
    void drawFill();

    BezierPath fillOutline;
    BezierPath borderOutline;
    float curvature;
    int segments;
    float radius;
    Color fillColor;
    Color borderColorValue;
    float borderWidthValue;
    Color highlightColor{0, 0, 0, 0};
    bool hoveredFlag = false;
    Geometry* fill = nullptr;
    Geometry* border = nullptr;
    Array<Vector3D> bandVertices;
    Texture* backgroundTexture = nullptr;
};

} // namespace Vantorel

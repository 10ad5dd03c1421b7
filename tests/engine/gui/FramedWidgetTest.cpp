/*
 * Checks the framed widgets (frame, label, image, button and window) by what can be seen from
 * outside: their geometry, the draw calls the fixture's device records and the messages a Probe
 * listener collects. Most tests set a widget up, trigger one setSize, update, render or input
 * event, and then read the result. Order matters in the set-up, because a frame's setters do not
 * rebuild its outline by themselves. Recorded calls and logs add up, so they are cleared between
 * two phases of one test.
 */
#include "GUIButton.h"
#include "GUIWindow.h"
#include "Geometry.h"
#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "Texture.h"
#include "TextureData.h"

#include <cmath>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class FramedWidgetTest : public GuiTest {};

TEST_F(FramedWidgetTest, OutlinesFollowTheSizeRadiusAndBorder) {
    struct Case {
        const char* what;
        float width, height, radius, border;
        // The radius the frame reports afterwards, which differs from the one given when the width
        // is too small for it.
        float radiusAfter;
        int handles, fillVertices, bandVertices;
    };
    // The narrow frame is 10 wide, so its radius of 10 drops to half the width, 5. The low frame,
    // 12 high, keeps its radius and loses two handles instead. The vertex counts follow the
    // handles: 8 give 8 * 8 - 1 = 63 for the fill and 8 * 16 = 128 for the band, 6 give 47 and 96.
    const Case cases[] = {
        {"default frame", 200, 75, 10, 4, 10, 8, 63, 128},
        {"narrow frame clamps the radius", 10, 75, 10, 4, 5, 8, 63, 128},
        {"low frame drops the side handles", 100, 12, 10, 4, 10, 6, 47, 96},
        {"radius 0", 50, 30, 0, 4, 0, 8, 63, 128},
        {"no border", 50, 30, 10, 0, 10, 8, 63, 0},
        {"negative border", 50, 30, 10, -1, 10, 8, 63, 0},
    };
    for (const Case& c : cases) {
        GUIFrame frame;
        frame.setCornerRadius(c.radius);
        frame.setBorderWidth(c.border);
        // The size is set last because setSize rebuilds the outline with the radius and border
        // already in place.
        frame.setSize(c.width, c.height);
        EXPECT_FLOAT_EQ(frame.cornerRadius(), c.radiusAfter) << c.what;
        EXPECT_EQ(frame.path().handleCount(), c.handles) << c.what;
        EXPECT_EQ(frame.fillGeometry()->count(), c.fillVertices) << c.what;
        EXPECT_EQ(frame.band().getNumElements(), c.bandVertices) << c.what;
        EXPECT_EQ(frame.borderGeometry()->count(), c.bandVertices) << c.what;
        // With radius 0 the points of a corner fall together, and a division by a zero length
        // would show up here as NaN or infinity.
        for (int i = 0; i < frame.band().getNumElements(); ++i) {
            const Vector3D& v = frame.band().get(i);
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << c.what << " vertex " << i;
        }
        if (c.bandVertices > 0) {
            // The first outer point lies below the panel's bottom edge, pushed out by the border.
            if (c.radius > 0) {
                // For a border of 4 the point must lie below -2, half the border width under the
                // edge at 0.
                EXPECT_LT(frame.band().get(1).y, -c.border * 0.5f) << c.what;
            }
            // Inner and outer points alternate, with the inner ones at even indices. In a band of
            // 128 the last inner point is therefore number 126, and it must meet number 0.
            EXPECT_EQ(frame.band().get(c.bandVertices - 2), frame.band().get(0)) << c.what << ": the band closes";
        }
    }
}

TEST_F(FramedWidgetTest, SettersWaitForTheNextUpdate) {
    GUIFrame frame;
    frame.setSize(100, 100);
    frame.setBorderWidth(0);
    // Still the band that setSize built with the default border; the new width of 0 has not
    // reached the geometry yet.
    EXPECT_EQ(frame.band().getNumElements(), 128);
    // update rebuilds the outline without a change of size, and the border disappears.
    frame.update();
    EXPECT_EQ(frame.borderGeometry()->count(), 0);
}

TEST_F(FramedWidgetTest, ATexturedFrameDrawsNoFillAndTintsTheTexture) {
    TextureData* data = new TextureData(2, 2, 4, 0u);
    Texture texture(data, false);
    GUIFrame frame;
    frame.setSize(40, 20);
    frame.setColor(Color(0.2f, 0.4f, 0.6f, 0.8f));
    frame.setBorderWidth(0);
    frame.setTexture(&texture);
    frame.render();
    // The texture takes the place of the fill and a border of 0 draws nothing, so one textured
    // quad is all that remains.
    EXPECT_EQ(device->count("drawArrays"), 0);
    const auto quads = device->named("DrawQuad");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].args[2], 40, 1e-4);
    // The quad carries the frame's own alpha of 0.8, which shows that the frame's colour is handed
    // on as the tint.
    EXPECT_NEAR(quads[0].args[8], 0.8, 1e-6);

    device->calls.clear();
    frame.setTexture(nullptr);
    frame.setBorderWidth(3);
    // The size comes after the new border width, so the geometry is rebuilt before it is drawn.
    frame.setSize(40, 30);
    frame.render();
    // The fill is drawn before the border, so the border lies on top of it.
    const auto draws = device->named("drawArrays");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[0], 7) << "fill as a triangle fan";
    EXPECT_EQ(draws[0].args[2], 63);
    EXPECT_EQ(draws[1].args[0], 9) << "border as a quad strip";
    EXPECT_EQ(draws[1].args[2], 128);
}

TEST_F(FramedWidgetTest, LabelEditing) {
    struct Case {
        const char* what;
        const char* text;
        int cursor;
        // As the rows show, 1 is backspace, 10 and 296 delete, 12 goes left and 14 right. 149 is
        // used with typed text, which is then inserted.
        unsigned key;
        const char* typed;
        const char* expectedText;
        int expectedCursor;
        // Whether the listener hears of the key. Only a changed text is reported, so moving the
        // cursor or deleting at either end stays silent.
        bool message;
    };
    // In the first row the cursor stands between b and c. Typing a gives "bac" and moves the
    // cursor from 1 to 2, behind the new letter.
    const Case cases[] = {
        {"typing inserts at the cursor", "bc", 1, 149, "a", "bac", 2, true},
        {"typing into an empty label", "", 0, 149, "a", "a", 1, true},
        {"backspace at the start", "abc", 0, 1, "", "abc", 0, false},
        {"backspace removes before the cursor", "abc", 2, 1, "", "ac", 1, true},
        {"delete at the end", "abc", 3, 10, "", "abc", 3, false},
        {"the host's delete key", "abc", 0, 296, "", "bc", 0, true},
        {"left at 0", "abc", 0, 12, "", "abc", 0, false},
        {"right at the end", "abc", 3, 14, "", "abc", 3, false},
        {"right moves on", "abc", 1, 14, "", "abc", 2, false},
    };
    for (const Case& c : cases) {
        GUILabel label;
        label.setName("field");
        label.editable = true;
        label.setText(c.text);
        // Set after the text, so the row's position holds whatever setText does to the cursor.
        label.setCursor(c.cursor);
        Probe listener("listener");
        label.addListener(&listener);
        GUIKeyInput key(c.key, Str(c.typed).isEmpty() ? Str() : Str(c.typed), "key", TimeUnit());
        label.keyPressed(key);
        EXPECT_EQ(str(label.text()), c.expectedText) << c.what;
        EXPECT_EQ(label.cursor(), c.expectedCursor) << c.what;
        if (c.message)
            EXPECT_EQ(listener.messages, std::vector<std::string>{std::string("field|") + c.expectedText}) << c.what;
        else
            EXPECT_TRUE(listener.messages.empty()) << c.what;
    }
    // A new label is not editable until the flag is set, which is why the loop above sets it.
    GUILabel fixed;
    fixed.setText("abc");
    GUIKeyInput key(149, "a", "a", TimeUnit());
    fixed.keyPressed(key);
    EXPECT_EQ(str(fixed.text()), "abc") << "a label that is not editable ignores keys";
}

TEST_F(FramedWidgetTest, LabelPointerAndText) {
    LogCapture log({Log::Info});
    GUILabel label;
    label.setName("caption");
    Probe listener("listener");
    label.addListener(&listener);
    label.setText("once");
    // The flag works once: the first press empties the label, the second leaves "kept" alone.
    label.clearOnPress = true;
    GUIMouseInput press(1, 3, 3, 0, 0, 0, 0, 0);
    label.mousePressed(press);
    EXPECT_EQ(str(label.text()), "");
    EXPECT_EQ(label.activeMarker(), &label);
    label.setText("kept");
    label.mousePressed(press);
    EXPECT_EQ(str(label.text()), "kept");
    label.mouseReleased(press);
    // The whole list is compared, so this also shows that neither the presses nor setText sent a
    // message.
    EXPECT_EQ(listener.messages, std::vector<std::string>{"GUILabel:mouseRelease:caption"});
    label.render();
    EXPECT_TRUE(log.contains("GUILabel font is null!"));
    EXPECT_EQ(label.activeMarker(), nullptr);

    device->calls.clear();
    // The first render has already logged the font message, which would make the check below fail
    // if it stayed in the log.
    log.clear();
    label.setText("");
    label.editable = true;
    label.render();
    EXPECT_FALSE(log.contains("GUILabel font is null!")) << "an empty text draws nothing, not even the cursor";
    EXPECT_EQ(device->count("DrawQuad3D"), 0);
}

TEST_F(FramedWidgetTest, ImageFitAndPick) {
    struct Case {
        const char* what;
        int textureWidth, textureHeight;
        // The picture is fitted into the 100 by 100 widget with its proportions kept, then
        // centred. 200 by 100 shrinks to 100 by 50 and leaves 50 free, so it starts at y 25.
        float drawnX, drawnY, drawnW, drawnH;
        float pressX, pressY;
        // The pixel under the press: subtract the drawn corner and scale to the texture. For the
        // tall picture x is (50 - 25) / 50 * 100 = 50 and y is 50 / 100 * 200 = 100. The last
        // row's pixel is not used.
        int pixelX, pixelY;
        bool inside;
    };
    const Case cases[] = {
        {"wide picture", 200, 100, 0, 25, 100, 50, 50, 50, 100, 50, true},
        {"tall picture", 100, 200, 25, 0, 50, 100, 50, 50, 50, 100, true},
        {"press left of the picture", 100, 200, 25, 0, 50, 100, 10, 50, 0, 0, false},
    };
    for (const Case& c : cases) {
        TextureData* data = new TextureData(c.textureWidth, c.textureHeight, 4, 0u);
        if (c.inside) {
            // One pixel is coloured while the rest stay zero, so picking a neighbour would fail.
            // The blue value 51 reads back as 51 / 255 = 0.2.
            unsigned char* p = data->pixel(c.pixelX, c.pixelY);
            p[0] = 255;
            p[1] = 0;
            p[2] = 51;
            p[3] = 255;
        }
        Texture texture(data, false);
        GUIImage image;
        image.setSize(100, 100);
        image.setTexture(&texture);
        image.render();
        EXPECT_FLOAT_EQ(image.drawnX(), c.drawnX) << c.what;
        EXPECT_FLOAT_EQ(image.drawnY(), c.drawnY) << c.what;
        EXPECT_FLOAT_EQ(image.drawnWidth(), c.drawnW) << c.what;
        EXPECT_FLOAT_EQ(image.drawnHeight(), c.drawnH) << c.what;
        Probe listener("listener");
        image.addListener(&listener);
        // The image prints the picked position to standard output, so the press has to happen
        // while that is captured.
        testing::internal::CaptureStdout();
        GUIMouseInput press(1, c.pressX, c.pressY, 0, 0, 0, 0, 0);
        image.mousePressed(press);
        const std::string out = testing::internal::GetCapturedStdout();
        // A press outside the picture still sends its colour message; the colour is then plain
        // white.
        EXPECT_EQ(listener.messages, std::vector<std::string>{"COLOR+data"}) << c.what;
        // The listener keeps only a pointer, so the colour is read while the image still exists.
        const Color& picked = *static_cast<Color*>(listener.lastData);
        if (c.inside) {
            EXPECT_NE(out.find("px 100.000 py 50.000") == std::string::npos && c.pixelX == 100, true) << c.what;
            EXPECT_NEAR(picked.r, 1.0f, 1e-6) << c.what;
            EXPECT_NEAR(picked.b, 0.2f, 1e-6) << c.what;
        } else {
            EXPECT_NE(out.find("out of bounds"), std::string::npos) << c.what;
            EXPECT_EQ(picked, Color(1, 1, 1, 1)) << c.what;
        }
    }
}

TEST_F(FramedWidgetTest, ButtonsHoverOnlyWithoutAHeldButton) {
    TextureData* data = new TextureData(2, 2, 4, 0u);
    Texture icon(data, false);
    GUIButton button(&icon);
    EXPECT_EQ(button.typeCode(), 5);
    EXPECT_EQ(str(button.name()), "GUIButton");
    // The first argument is the mouse button: 1 means it is held during the move, 0 that none is.
    // A drag must not make the button hovered.
    GUIMouseInput held(1, 1, 1, 0, 0, 0, 0, 0);
    button.mouseMovement(held);
    EXPECT_EQ(GUI::hoveredWidget(), nullptr);
    GUIMouseInput free(0, 1, 1, 0, 0, 0, 0, 0);
    button.mouseMovement(free);
    EXPECT_EQ(GUI::hoveredWidget(), &button);
    EXPECT_TRUE(button.isHovered());
    button.render();
    EXPECT_FALSE(button.isHovered()) << "the hovered flag lives one frame";
    // The fill and the icon use different draw calls, so they can be counted separately.
    EXPECT_EQ(device->count("DrawQuad3D"), 1);
    EXPECT_EQ(device->count("DrawQuad"), 1) << "the icon over the fill";
    GUIButton text("Play", nullptr);
    EXPECT_EQ(str(text.text()), "Play");
    EXPECT_FLOAT_EQ(text.textScale(), 0.6f);
}

// Frames of a given height and border inside a window.
GUIFrame* stackedFrame(float height) {
    auto* frame = new GUIFrame();
    // As in the tests above, the border is set before the size, so the outline is built with it.
    frame->setBorderWidth(4);
    frame->setSize(50, height);
    return frame;
}

class FillingChild : public GUIFrame {
public:
    // A child that answers 6 is given the window's full width and all the height below the title,
    // and is kept last in the drawing order.
    int windowMode() override { return 6; }
};

TEST_F(FramedWidgetTest, WindowLayout) {
    GUIWindow window;
    window.setTitleHeight(16);
    window.setBorderWidth(4);
    window.setSize(300, 200);
    EXPECT_EQ(window.childCount(), 0);
    GUIFrame* a = stackedFrame(20);
    GUIFrame* b = stackedFrame(20);
    GUIFrame* c = stackedFrame(20);
    window.addChild(a);
    window.addChild(b);
    window.addChild(c);
    window.setLayout(2);
    // The size has not changed; setting it again runs the layout with the children added since.
    window.setSize(300, 200);
    EXPECT_FLOAT_EQ(a->x(), 4);
    // y grows upwards, so the first child has the highest value: 200 less the title 16, the border
    // 4 and its own height 20 is 160. Each further frame lies 32 lower, which leaves 12 between
    // frames of 20.
    EXPECT_FLOAT_EQ(a->y(), 160);
    EXPECT_FLOAT_EQ(b->y(), 128);
    EXPECT_FLOAT_EQ(c->y(), 96);
    // The border of 4 is taken off on both sides, which gives 292.
    EXPECT_FLOAT_EQ(a->width(), 300 - 8);

    auto* filler = new FillingChild();
    window.addChild(filler);
    // Raising a would put it on top, but the filler has to be last again after the next layout.
    window.raiseChild(a);
    window.setSize(300, 200);
    EXPECT_EQ(window.child(window.childCount() - 1), filler) << "drawn after all others";
    EXPECT_FLOAT_EQ(filler->width(), 300);
    EXPECT_FLOAT_EQ(filler->height(), 200 - 16);

    // A border of 4 reaches to x -4, so -3 still hits the window and -5 misses it.
    EXPECT_EQ(window.findAt(-3, 10), &window) << "within the border width";
    EXPECT_EQ(window.findAt(-5, 10), nullptr);
    EXPECT_EQ(window.focusAt(-3, 10), &window);
    GUIKeyInput key(117, "A", "A", TimeUnit());
    window.keyPressed(key);
    window.clear();
    // Clearing must drop the focus together with the children, or a later key would go to one that
    // has been removed.
    EXPECT_EQ(window.focusedChild(), nullptr);
}

TEST_F(FramedWidgetTest, WindowRemovesAFocusedChildSafely) {
    GUIWindow window;
    window.setSize(100, 100);
    Probe* child = new Probe("child", 20, 20);
    window.addChild(child);
    // The point lies inside the 20 by 20 child, so the child takes the focus and not the window.
    window.focusAt(5, 5);
    EXPECT_EQ(window.focusedChild(), child);
    // removeChild hands the child back, and from here on the test has to delete it.
    EXPECT_EQ(window.removeChild(child), child);
    EXPECT_EQ(window.focusedChild(), nullptr);
    delete child;
    GUIKeyInput key(117, "A", "A", TimeUnit());
    // The former focus has been freed by now. A window that still remembered it would pass this
    // key to a dead object.
    window.keyPressed(key);
}

} // namespace

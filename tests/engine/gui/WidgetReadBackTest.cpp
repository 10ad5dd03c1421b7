#include "CorePipeline.h"
#include "GLTestSupport.h"
#include "GUIButton.h"
#include "GUIContext.h"
#include "GUIPopupMenu.h"
#include "GUIWindow.h"
#include "GameFont.h"
#include "ProgramFolder.h"
#include "TestPaths.h"

#include <cmath>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class WidgetReadBackTest : public GLDeviceTest {
protected:
    int targetSide() const override { return 256; }
};

float brightness(const Color& c) {
    return (c.r + c.g + c.b) / 3.0f;
}

TEST_F(WidgetReadBackTest, AWindowWithALabelAButtonAndAnOpenMenu) {
    setProgramFolder(Str(brantel::test::programDir().toUtf8().constData()));
    auto pipeline = buildCorePipeline();
    GameFont* font = GameFont::Load("data/FontMaps/arial", 32, false, false, true);
    ASSERT_NE(font, nullptr);

    const Color background(0.1f, 0.2f, 0.3f, 1.0f);
    const Color fill(0.9f, 0.8f, 0.2f, 1.0f);
    const Color border(0.2f, 0.9f, 0.3f, 1.0f);
    GUIWindow window("Window", 220, 20, 20, 140);
    window.setCornerRadius(20);
    window.setColor(fill);
    window.setBorderColor(border);
    window.setLayout(2);
    auto* label = new GUILabel();
    label->setFont(font);
    label->setText("Hello");
    label->setTextScale(0.8f);
    label->setBorderWidth(0);
    label->setSize(100, 40);
    auto* button = new GUIButton("Go", nullptr);
    button->setFont(font);
    button->setBorderWidth(0);
    button->setSize(100, 30);
    window.addChild(label);
    window.addChild(button);
    window.setSize(120, 200);

    GUIPopupMenu menu;
    menu.setFont(font);
    menu.addItem("Open", "0", "open", &window, 0, "", nullptr);
    menu.addItem("Close", "1", "close", &window, 0, "", nullptr);
    GUIContext context(&window);
    GUIContext::setCurrent(&context);
    GUIMouseInput move(0, 160, 230, 0, 0, 0, 0, 0);
    context.mouseMovement(move);
    menu.popup();
    ASSERT_TRUE(menu.isVisible());

    device->CameraView2D();
    device->clear(background);
    context.render();

    // Fill inside the panel, below the stacked children.
    expectColour(probe(80, 40), fill, "panel fill");
    // The rounded corner leaves the background.
    expectColour(probe(20, 20), background, "corner pixel");
    // The border band lies outside the panel's left edge.
    // The band is drawn lit by its material; without a light only the ambient share shows, so
    // the band carries the border's hue, darkened, over the background.
    const Color band = probe(17, 110);
    EXPECT_GT(band.g, band.r) << "border colour in the band";
    EXPECT_GT(band.g, band.b) << "border colour in the band";
    EXPECT_GT(std::fabs(band.b - background.b), 0.1f) << "the band covers the background";
    // Lit text pixels inside the label's box (the label sits at the top, under the title).
    const float labelX = window.x() + label->x();
    const float labelY = window.y() + label->y();
    int lit = 0;
    for (int y = int(labelY); y < int(labelY + label->height()); ++y)
        for (int x = int(labelX); x < int(labelX + label->width()); x += 2)
            if (brightness(probe(x, y)) > 0.7f)
                ++lit;
    EXPECT_GT(lit, 10) << "text in the label box";
    // The menu's dark quad, away from its text and outline.
    const Color dark = probe(int(menu.x() + menu.width() - 3), int(menu.y() - menu.height() + 3));
    EXPECT_LT(brightness(dark), brightness(background) * 0.5f) << "menu background";
    EXPECT_EQ(context.frames(), 1);
    GUIContext::setCurrent(nullptr);
    setProgramFolder("");
}

} // namespace

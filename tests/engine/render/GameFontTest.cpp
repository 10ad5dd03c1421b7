/*
 * Loads fonts through the asset pipeline and checks their measurements, cache and error texts on a
 * recording device, then draws text on a real OpenGL device and reads the pixels back. Expected
 * widths and heights come from the metrics text file beside the generated atlas, not from the font
 * under test. GameFont::Load takes no pipeline argument, so a pipeline has to be alive when it is
 * called. One test uses the same fixture for the model manager's list.
 */
#include "CorePipeline.h"
#include "FontMap.h"
#include "FontTestSupport.h"
#include "GLTestSupport.h"
#include "LogCapture.h"
#include "Model.h"
#include "ProgramFolder.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// The engine asks for its font from wherever it was started: the tests run from a folder
// of their own, and the atlas is found beside the program.
class GameFontTest : public testing::Test {
protected:
    void SetUp() override {
        GraphicsDevice::setCurrent(nullptr);
        device = std::make_unique<RecordingDevice>();
        GraphicsDevice::setCurrent(device.get());
        pipeline = buildCorePipeline();
        metrics = readMetrics(generatedAtlas() + ".txt");
        ASSERT_FALSE(metrics.empty()) << "the generated atlas is missing";
    }
    // The pipeline ends while the recording device is still current. The current pointer is then
    // cleared before the device member is destroyed, so it never points at a dead device.
    void TearDown() override {
        pipeline.reset();
        GraphicsDevice::setCurrent(nullptr);
    }

    // Sums the advances of the first count characters and stops at the end of the text, so a count
    // that is too large gives the full width. A character missing from the atlas makes at() throw.
    float advances(const std::string& text, size_t count) {
        float sum = 0;
        for (size_t k = 0; k < count && k < text.size(); ++k)
            sum += metrics.at(text[k]).advance;
        return sum;
    }

    // The order of these two members matters: the second is initialised from the first one's path
    // and is destroyed before it.
    filetest::TempFolder elsewhere;
    filetest::CurrentFolder inElsewhere{elsewhere.path()};
    std::unique_ptr<RecordingDevice> device;
    std::unique_ptr<AssetPipeline> pipeline;
    std::map<int, GlyphLine> metrics;
};

} // namespace

TEST_F(GameFontTest, LoadReadsTheGeneratedAtlasAndMeasuresHello) {
    GameFont* font = GameFont::Load("data/FontMaps/arial", 32, false, false, true);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->face(), nullptr);
    EXPECT_EQ(font->face()->glyphCount(), int(metrics.size()));
    EXPECT_GT(metrics.size(), 95u) << "Latin-1 and Latin Extended-A beside ASCII";
    const float width = advances("Hello", 5);
    EXPECT_NEAR(font->textWidth(Str("Hello")), width, 1e-3f);
    EXPECT_NEAR(font->lineHeight(), metrics.at('H').ascender - metrics.at('H').descender, 1e-3f);

    struct Case {
        int count;
        float expected;
    };
    // A count past the end is clamped: 9 on a text of five letters gives the full width.
    for (const Case& c : {Case{0, 0}, Case{2, advances("He", 2)}, Case{5, width}, Case{9, width}})
        EXPECT_NEAR(font->cursorPosition(1.0f, Str("Hello"), c.count), c.expected, 1e-3f) << c.count;
    // The first argument scales the result, so a factor of 2 doubles the offset.
    EXPECT_NEAR(font->cursorPosition(2.0f, Str("Hello"), 2), 2 * advances("He", 2), 1e-3f);

    struct Target {
        float x;
        int index;
    };
    // The nearest glyph boundary wins, not the last one passed: one unit before and one unit after
    // the end of "He" both give index 2. Targets left of the text give 0, and those beyond its end
    // give 5.
    const float afterHe = advances("He", 2);
    for (const Target& t : {Target{-4, 0}, Target{1, 0}, Target{afterHe + 1, 2}, Target{afterHe - 1, 2},
                            Target{width - 1, 5}, Target{width + 500, 5}}) {
        // Starts at a value no case expects, so an index left unwritten would show.
        int index = -1;
        const float at = font->cursorIndex(1.0f, "Hello", t.x, &index);
        EXPECT_EQ(index, t.index) << "target " << t.x;
        EXPECT_NEAR(at, advances("Hello", size_t(t.index)), 1e-3f) << "target " << t.x;
    }

    // The same file name in another folder, size and luminance flag come from the cache.
    EXPECT_EQ(GameFont::Load("elsewhere/arial", 32, false, true, false), font);
    // The third argument is part of the cache key, unlike the fourth and fifth, so this call makes
    // a second font and the manager ends up with two.
    EXPECT_NE(GameFont::Load("data/FontMaps/arial", 32, true, false, true), font);
    EXPECT_EQ(managerOf<FontManager>(*pipeline)->length(), 2);
}

TEST_F(GameFontTest, WithoutAPipelineOrFontManagerNothingLoads) {
    LogCapture errors({Log::Error});
    pipeline.reset();
    EXPECT_EQ(GameFont::Load("data/FontMaps/arial", 32, false, false, true), nullptr);
    EXPECT_TRUE(errors.contains("GameFont::Load : AssetPipeline is null, cant load font"));
    // Constructing a pipeline is enough to make it the current one: the error moves on from the
    // missing pipeline to the missing FontManager.
    AssetPipeline bare;
    EXPECT_EQ(GameFont::Load("data/FontMaps/arial", 32, false, false, true), nullptr);
    EXPECT_TRUE(errors.contains("GameCore::loadFont Unable to load font data/FontMaps/arial 32 : FontManager is null"));
}

TEST_F(GameFontTest, MissingFontsLeaveTheManagersErrorText) {
    FontManager* fonts = managerOf<FontManager>(*pipeline);
    // A failed load puts nothing in the cache, so the length stays 0, and the reason remains
    // readable in error().
    EXPECT_EQ(fonts->load("data/FontMaps/none", 32, false, false, true), nullptr);
    EXPECT_EQ(filetest::text(fonts->error()), "face is null\n");
    EXPECT_EQ(fonts->length(), 0);
    fonts->setFolder("data/FontMaps/");
    EXPECT_EQ(filetest::text(fonts->folder()), "data/FontMaps/");
}

TEST_F(GameFontTest, ModelsRollBackAndKnowTheirManager) {
    ModelManager* models = managerOf<ModelManager>(*pipeline);
    Model* kept = new Model(0, "kept");
    models->addModel(kept);
    EXPECT_EQ(kept->manager(), models);
    // Marks the present end of the list. rolleback then drops what was added after the mark, so
    // "later" goes and "kept" stays.
    models->pushfront();
    models->addModel(new Model(0, "later"));
    LogCapture debug({Log::Debug});
    models->rolleback();
    EXPECT_TRUE(debug.contains("rolleback model later 1"));
    // remove takes the model out of the list without deleting it, which leaves the delete to the
    // test. The count of 0 also shows that "later" had gone.
    models->remove(kept);
    EXPECT_EQ(models->count(), 0);
    delete kept;
}

namespace {

class GameFontReadBackTest : public GLDeviceTest {};

} // namespace

TEST_F(GameFontReadBackTest, PrintedTextLightsPixelsOnlyInsideItsBox) {
    // Being a local, the pipeline ends before TearDown releases the device and the context.
    auto pipeline = buildCorePipeline();
    const std::string atlas = generatedAtlas();
    // The last two characters of the atlas path are cut off, and the size is passed as an argument
    // of its own.
    GameFont* font = GameFont::Load(atlas.substr(0, atlas.size() - 2).c_str(), 32, false, false, false);
    ASSERT_NE(font, nullptr);
    device->CameraView2D();
    device->clear(Color(0, 0, 0, 1));
    device->enableBlend();
    const float x = 4, y = 20;
    font->printAt(x, y, "Hel", Color(1, 1, 1, 1), 0);
    device->disableBlend();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const std::map<int, GlyphLine> metrics = readMetrics(generatedAtlas() + ".txt");
    // The box runs from x over the three advances. Ascender and descender are both offsets from
    // the baseline at y, and y grows upwards.
    const float right = x + metrics.at('H').advance + metrics.at('e').advance + metrics.at('l').advance;
    const float top = y + metrics.at('H').ascender, bottom = y + metrics.at('H').descender;
    std::unique_ptr<Texture> copy(device->copyPixels(0, 0, side, side));
    int inside = 0, outside = 0;
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px) {
            // Faint edge pixels below a quarter of full brightness don't count as lit, and the box
            // gets a margin of one pixel for rounding.
            if (copy->data()->pixel(px, py)[0] < 64)
                continue;
            if (px >= x - 1 && px <= right + 1 && py >= bottom - 1 && py <= top + 1)
                ++inside;
            else
                ++outside;
        }
    EXPECT_GT(inside, 80);
    EXPECT_EQ(outside, 0);
}

namespace {

class MonospaceReadBackTest : public GLDeviceTest {
protected:
    // Eight cells at this font size don't fit into the default 64 pixels.
    int targetSide() const override { return 256; }
};

} // namespace

// The graph's commit ids: in monospace each glyph's ink stands centred in its cell, so that the
// blank between neighbouring glyphs is even ("5254f5dc" had 9 px more after the "f" than
// elsewhere). Each glyph is drawn alone at its place (the others as spaces) and its lit columns read back.
TEST_F(MonospaceReadBackTest, IdGlyphsStandEvenlyInTheirCells) {
    auto pipeline = buildCorePipeline();
    const std::string base = brantel::test::programDir().toStdString() + "/data/FontMaps/verdanab";
    GameFont* font = GameFont::Load(base.c_str(), 32, false, false, false);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->face(), nullptr);
    font->face()->setMonospace(true);
    device->CameraView2D();
    const int n = targetSide();
    for (const std::string id : {"5254f5dc", "0551dfd4"}) {
        SCOPED_TRACE(id);
        std::vector<std::pair<int, int>> ink; // first and last lit column of each glyph
        for (size_t k = 0; k < id.size(); ++k) {
            // For k = 2 in "5254f5dc" this prints two spaces, a "5" and five spaces, so the glyph
            // keeps the place it has in the full id.
            std::string alone(id.size(), ' ');
            alone[k] = id[k];
            device->clear(Color(0, 0, 0, 1));
            device->enableBlend();
            font->printAt(4, 100, alone.c_str(), Color(1, 1, 1, 1), 0);
            device->disableBlend();
            std::unique_ptr<Texture> copy(device->copyPixels(0, 0, n, n));
            // A glyph that lights nothing leaves first above last, which the assertion after the
            // scan catches.
            int first = n, last = -1;
            for (int py = 0; py < n; ++py)
                for (int px = 0; px < n; ++px)
                    if (copy->data()->pixel(px, py)[0] >= 64) {
                        first = std::min(first, px);
                        last = std::max(last, px);
                    }
            ASSERT_LE(first, last) << "glyph " << k << " drew nothing";
            ink.emplace_back(first, last);
        }
        int narrowest = n, widest = -n;
        for (size_t k = 0; k + 1 < ink.size(); ++k) {
            // Counts the blank columns strictly between two glyphs: ink ending at column 20 and
            // starting again at 25 gives 4. Overlapping ink gives a negative gap, which is why
            // widest starts at -n.
            const int gap = ink[k + 1].first - ink[k].second - 1;
            narrowest = std::min(narrowest, gap);
            widest = std::max(widest, gap);
        }
        // Only the spread of the gaps is limited, not their size, so the width of a cell may
        // change without failing the test.
        EXPECT_LE(widest - narrowest, 4) << "gaps from " << narrowest << " to " << widest << " px";
    }
}


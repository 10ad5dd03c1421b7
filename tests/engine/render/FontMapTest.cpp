/*
 * Loads fonts from small hand-written atlases and checks their metrics, their text measurements
 * and the drawing calls that printing makes. Most tests go through loadFont, which writes the
 * atlas, loads it and empties the device's call list, so that what is recorded afterwards comes
 * from the prints. penPositions then turns the recorded translations into pen positions. A
 * LogCapture has to be opened before the calls whose messages are checked. Two tests read the
 * atlases beside the program instead of writing their own.
 */
#include "FontMap.h"
#include "FontTestSupport.h"
#include "Geometry.h"
#include "LogCapture.h"
#include "RecordingDevice.h"
#include "TgaWriter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

class FontMapTest : public CurrentDeviceTest<> {
protected:
    // A font over the given metrics lines, loaded; its name is folder/test at size 12.
    std::unique_ptr<FontMap> loadFont(const std::vector<std::string>& lines) {
        // The size is part of the file name: base "test" and size 12 give test12. A second call
        // within one test overwrites these files, which earlier fonts have already loaded.
        writeAtlas(folder / "test12", lines);
        auto font = std::make_unique<FontMap>((folder / "test").c_str(), 12, false, false, false, nullptr);
        EXPECT_TRUE(font->load()) << text(font->error());
        // Drops the calls made by loading, such as the texture upload, so tests can index the list
        // from the first call of a print.
        device->calls.clear();
        return font;
    }

    // The x of every glyph quad drawn, from the translations around them.
    std::vector<double> penPositions() const {
        // This relies on one translate per drawn glyph; its first argument is the x.
        std::vector<double> xs;
        for (const DeviceCall& call : device->calls)
            if (call.name == "translate")
                xs.push_back(call.args[0]);
        return xs;
    }

    // An empty Str may hand out a null pointer, from which a std::string must not be built.
    static std::string text(const Str& s) { return s.c_str() ? s.c_str() : ""; }

    filetest::TempFolder folder;
};

} // namespace

TEST_F(FontMapTest, HandMadeMetricsGiveTheGlyphIndices) {
    // Opened before loading, because the message about code 70000 is logged while the metrics are
    // read.
    LogCapture errors({Log::Error});
    auto font = loadFont({metricsLine(65, 10),
                          "ascii 66 size 4 4 origin 0 0 offset 0 0 bound 0 0 4 4 advance 5 ascender 6",
                          metricsLine(70000, 20), metricsLine(65, 30), metricsLine(67, 40)});
    EXPECT_EQ(font->glyphCount(), 4) << "the 13-value line takes no index";
    EXPECT_EQ(font->glyphIndex(65), 2) << "a repeated code points at the later record";
    // 70000 lies past the end of the lookup table and causes the logged error, but its record is
    // kept and can still be found.
    EXPECT_EQ(font->glyphIndex(70000), 1);
    EXPECT_EQ(font->glyphIndex(67), 3);
    EXPECT_EQ(font->glyphIndex(66), -1);
    // The first record for 65 stays in the list though lookups no longer reach it. It also still
    // counts in the average below: (10 + 30 + 40) / 3.
    EXPECT_EQ(font->glyphList().getData()[0].code, 65);
    // The byte keeps the low eight bits of the code: 70000 - 273 * 256 = 112.
    EXPECT_EQ(font->glyphList().getData()[1].codeByte, 70000 & 0xff);
    EXPECT_TRUE(errors.contains("glyph code lookup error ; lookup table length is 65536 while glyph code index is 70000"));
    // The mean of the ASCII glyphs' advances (code 70000 is not one of them).
    EXPECT_FLOAT_EQ(font->averageAdvance(), 80.0f / 3.0f);
    // The height is ascender minus descender: 6 - (-2) = 8.
    EXPECT_FLOAT_EQ(font->lineHeight(), 8.0f);
    EXPECT_FLOAT_EQ(font->ascender(), 6.0f);
    EXPECT_FLOAT_EQ(font->descender(), -2.0f);
    ASSERT_NE(font->glyph(65), nullptr);
    EXPECT_FLOAT_EQ(font->glyph(65)->advance, 30.0f);
    EXPECT_EQ(font->deviceTextureId(), 77u);
    EXPECT_EQ(font->atlasWidth(), 8);
    ASSERT_NE(font->quadGeometry(), nullptr);
    EXPECT_EQ(font->quadGeometry()->attributes().getCount(), 2);
    // Corners of glyph 0: 4 x 4 at offset 0 over the 8 x 8 atlas.
    EXPECT_FLOAT_EQ(font->quadPositions().getData()[3].x, 4.0f);
    // The glyph is 4 pixels wide in an atlas of 8, so its right edge is at 4 / 8.
    EXPECT_FLOAT_EQ(font->quadTextureCoordinates().getData()[3].x, 0.5f);
}

TEST_F(FontMapTest, EmptyGlyphBoxIsInsideOut) {
    const FontMapGlyph glyph;
    // With the minimum far above the maximum, the first point folded in by min and max replaces
    // both.
    EXPECT_EQ(glyph.boundMin.x, 10000000.0f);
    EXPECT_EQ(glyph.boundMin.z, 10000000.0f);
    EXPECT_EQ(glyph.boundMax.y, -10000000.0f);
    EXPECT_EQ(glyph.advance, 0.0f);
    EXPECT_EQ(glyph.code, 0);
}

TEST_F(FontMapTest, AtlasOnlyAsTgaIsFoundAfterThePng) {
    // The last argument leaves out the PNG, so loading has to go on to the TGA.
    writeAtlas(folder / "tga12", {metricsLine(65, 10)}, false);
    brantel::test::TgaImage image;
    image.width = 2;
    image.height = 2;
    // 2 x 2 pixels of three bytes each make 12.
    image.pixels.assign(12, 90);
    ASSERT_TRUE(brantel::test::writeTga(folder / "tga12.tga", image));
    FontMap font((folder / "tga").c_str(), 12, true, false, false, nullptr);
    EXPECT_TRUE(font.load()) << text(font.error());
    // writeAtlas makes images 8 wide, so a width of 2 shows that the TGA was the one read.
    EXPECT_EQ(font.atlasWidth(), 2);
}

TEST_F(FontMapTest, LoadFailuresLeaveTheFontVoidWithAnErrorText) {
    // Three stages fail in turn: no files at all, metrics without an image, and both files present
    // but no texture from the device.
    FontMap missing((folder / "none").c_str(), 12, false, false, false, nullptr);
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(text(missing.error()).empty());
    EXPECT_TRUE(missing.isVoid());

    filetest::writeBytes(folder / "noimage12.txt", metricsLine(65, 10) + "\n");
    FontMap noImage((folder / "noimage").c_str(), 12, false, false, false, nullptr);
    EXPECT_FALSE(noImage.load());
    EXPECT_FALSE(text(noImage.error()).empty());

    // The device hands out no texture: the font must not claim to be loaded.
    device->uploadName = 0;
    writeAtlas(folder / "upload12", {metricsLine(65, 10)});
    FontMap noUpload((folder / "upload").c_str(), 12, false, false, false, nullptr);
    LogCapture errors({Log::Error});
    EXPECT_FALSE(noUpload.load());
    EXPECT_TRUE(noUpload.isVoid());
    EXPECT_FALSE(text(noUpload.error()).empty());
    // Clears what the failed load recorded, so that an empty list speaks for print alone.
    device->calls.clear();
    noUpload.print(0, 0, "A", Color(1, 1, 1, 1), 0);
    EXPECT_TRUE(device->calls.empty());
    EXPECT_TRUE(errors.contains("FontMap::print - font"));
    EXPECT_EQ(noUpload.cursorPosition(1.0f, Str("A"), 1), 0.0f);
}

TEST_F(FontMapTest, TabMovesThreeSpaceWidthsAndLineFeedEnds) {
    auto font = loadFont({metricsLine(32, 7), metricsLine('a', 10), metricsLine('b', 10), metricsLine('c', 10)});
    // The tab is 3 * 7 = 21 wide, so b stands at 10 + 21 = 31. Nothing is drawn after the line
    // feed, hence two positions for three letters.
    font->print(0, 0, "a\tb\nc", Color(1, 1, 1, 1), 0);
    EXPECT_EQ(penPositions(), (std::vector<double>{0, 10 + 21}));
    EXPECT_EQ(device->calls.front().name, "enableTexture");
    EXPECT_EQ(device->calls[1].name, "bind2D");
    EXPECT_EQ(device->calls[1].args[0], 77);
    EXPECT_EQ(device->calls.back().name, "disableTexture");

    // Without a space glyph the average advance stands in; with an average of 0, 12.
    auto spaceless = loadFont({metricsLine('a', 0), metricsLine('b', 0)});
    // Both advances are 0, so the fallback of 12 applies and the tab is 3 * 12 = 36.
    spaceless->print(0, 0, "a\tb", Color(1, 1, 1, 1), 0);
    EXPECT_EQ(penPositions(), (std::vector<double>{0, 36}));
    // The average is 4.5 and three times that is 13.5, which is cut to 13 whole pixels.
    auto average = loadFont({metricsLine('a', 5), metricsLine('b', 4)});
    average->print(0, 0, "a\tb", Color(1, 1, 1, 1), 0);
    EXPECT_EQ(penPositions(), (std::vector<double>{0, 5 + 13}));
}

TEST_F(FontMapTest, MaximumWidthStopsTheEightBitAndWidePrintsDifferently) {
    // The quads start 5 to the left of the pen.
    auto font = loadFont({metricsLine('a', 10, 5)});
    // With the 5 to the left, pens 0, 10, 20 and 30 have left edges -5, 5, 15 and 25. An edge
    // equal to the limit of 25 still draws; the next, at 35, stops the print.
    font->print(0, 0, "aaaaa", Color(1, 1, 1, 1), 25);
    EXPECT_EQ(penPositions(), (std::vector<double>{0, 10, 20, 30})) << "stops before a glyph whose left edge passes";
    device->calls.clear();
    // The wide print also compares the pen itself: 30 is past 25, so the fourth letter is left out
    // although its left edge is not.
    font->print(0, 0, std::u16string(u"aaaaa"), Color(1, 1, 1, 1), 25);
    EXPECT_EQ(penPositions(), (std::vector<double>{0, 10, 20})) << "also stops once the pen has passed";
}

TEST_F(FontMapTest, TextureOffsetShiftsOnlyTheEightBitPrint) {
    auto font = loadFont({metricsLine('a', 10)});
    font->setTextureOffset(0.5f, 0.25f);
    font->print(0, 0, "a", Color(1, 1, 1, 1), 0);
    font->print(0, 0, std::u16string(u"a"), Color(1, 1, 1, 1), 0);
    // These point into the device's call list, so nothing may be drawn while they are in use, as a
    // growing vector moves its elements.
    std::vector<const DeviceCall*> quads;
    for (const DeviceCall& call : device->calls)
        if (call.name == "DrawQuad")
            quads.push_back(&call);
    ASSERT_EQ(quads.size(), 2u);
    // Arguments 4 and 5 are the quad's first texture corner, 0, 0 without an offset. The wide
    // print keeps that 0, and its far corner stays at 4 / 8 = 0.5.
    EXPECT_FLOAT_EQ(float(quads[0]->args[4]), 0.5f);
    EXPECT_FLOAT_EQ(float(quads[0]->args[5]), 0.25f);
    EXPECT_FLOAT_EQ(float(quads[1]->args[4]), 0.0f);
    EXPECT_FLOAT_EQ(float(quads[1]->args[7]), 0.5f);
}

TEST_F(FontMapTest, MonospaceAdvancesByTheAverage) {
    auto font = loadFont({metricsLine('a', 10), metricsLine('b', 20)});
    EXPECT_FLOAT_EQ(font->textWidth(Str("ab")), 30.0f);
    font->setMonospace(true);
    // The average of 10 and 20 gives cells of 15. A 4-pixel glyph is centred by (15 - 4) / 2 =
    // 5.5, and the second cell adds 15.
    font->print(0, 0, "ba", Color(1, 1, 1, 1), 0);
    // Cells at 0 and 15; each 4-pixel glyph is drawn with its ink in the middle of its cell.
    EXPECT_EQ(penPositions(), (std::vector<double>{5.5, 20.5}));
    // Three cells of 15. Unlike "ab", which is 30 wide either way, "abb" would be 50 with its own
    // advances.
    EXPECT_FLOAT_EQ(font->textWidth(Str("abb")), 45.0f);

    // Wide letters beyond ASCII leave the advance of the ASCII glyphs.
    auto latin = loadFont({metricsLine('a', 10), metricsLine('b', 20), metricsLine(0xC6, 60)});
    latin->setMonospace(true);
    // If the 60 of 0xC6 counted, the average would be 30 and this width 60.
    EXPECT_FLOAT_EQ(latin->textWidth(Str("ab")), 30.0f);
}

TEST_F(FontMapTest, MissingGlyphsAreReportedOnceAndAddNothingWithoutAPlaceholder) {
    auto font = loadFont({metricsLine('a', 10)});
    LogCapture log({Log::Warning, Log::Error});
    EXPECT_FLOAT_EQ(font->textWidth(Str("aza")), 20.0f);
    // The missing z adds nothing, so the two letters give 20, times the scale of 2.
    EXPECT_FLOAT_EQ(font->cursorPosition(2.0f, Str("aza"), 3), 40.0f);
    font->print(0, 0, "zaz", Color(1, 1, 1, 1), 0);
    EXPECT_EQ(penPositions(), (std::vector<double>{0}));
    // Code 122 is met four times by the three calls above, yet reported once.
    EXPECT_EQ(log.count("missing glyph 122"), 1);
    EXPECT_FALSE(log.contains("FontMap::print")) << "no line per glyph drawn";
}

// Texts are UTF-8: "é" (C3 A9) and "ł" (C5 82) are one character each; a byte outside a
// well-formed sequence is its Latin-1 letter; wide texts join surrogate pairs.
TEST_F(FontMapTest, TextsAreDecodedToCodePoints) {
    auto font = loadFont({metricsLine('a', 10), metricsLine(0xE9, 20), metricsLine(0x142, 30)});
    LogCapture log({Log::Warning, Log::Error});
    struct Case {
        const char* text;
        float width;
    };
    // The lone C3 is a Latin-1 letter this font lacks, and the overlong E0 80 80 falls apart into
    // three such bytes, so both measure 0. The literal before "a" is split because a hex escape
    // would take the a as another digit.
    for (const Case& c : {Case{"a\xc3\xa9", 30}, Case{"\xc5\x82" "a", 40}, Case{"\xe9", 20},
                          Case{"\xc3", 0}, Case{"\xe0\x80\x80", 0}})
        EXPECT_FLOAT_EQ(font->textWidth(Str(c.text)), c.width) << c.text;
    font->print(0, 0, "\xc5\x82\xc3\xa9" "a", Color(1, 1, 1, 1), 0);
    EXPECT_EQ(penPositions(), (std::vector<double>{0, 30, 50}));
    // Where char is signed, byte E9 read directly would be -23.
    EXPECT_FALSE(log.contains("missing glyph -")) << "no byte becomes a negative code";

    // Cursor positions stay byte positions: after "ł" comes byte 2.
    int index = -1;
    // The carets stand at 0, 30 and 40, and 31 is nearest to 30. That caret comes after both bytes
    // of the first character, so the index is 2, not 1.
    EXPECT_FLOAT_EQ(font->cursorIndex(1.0f, Str("\xc5\x82" "a"), 31.0f, &index), 30.0f);
    EXPECT_EQ(index, 2);
    EXPECT_FLOAT_EQ(font->cursorPosition(1.0f, Str("\xc5\x82" "a"), 2), 30.0f);
    // The pair has no glyph and this font has no placeholder, so the first letter's 30 is all that
    // counts.
    EXPECT_FLOAT_EQ(font->textWidth(std::u16string(u"\u0142\U0001F600")), 30.0f);
}

TEST_F(FontMapTest, CodePointsWithoutAGlyphDrawTheReplacementCharacter) {
    auto font = loadFont({metricsLine('a', 10), metricsLine('?', 6), metricsLine(0xFFFD, 12)});
    LogCapture log({Log::Warning, Log::Error});
    font->print(0, 0, "a\xe4\xb8\xad" "a", Color(1, 1, 1, 1), 0);
    // The placeholder advances the pen like any glyph: 10 + 12 = 22 for the last letter.
    EXPECT_EQ(penPositions(), (std::vector<double>{0, 10, 22}));
    EXPECT_FLOAT_EQ(font->textWidth(std::u16string(u"\U0001F600")), 12.0f) << "a pair is one character";
    EXPECT_EQ(log.count("missing glyph 20013"), 1);
    EXPECT_FALSE(log.contains("FontMap::print"));

    // Without the replacement character, the question mark stands in.
    auto plain = loadFont({metricsLine('a', 10), metricsLine('?', 6)});
    EXPECT_FLOAT_EQ(plain->textWidth(Str("\xe4\xb8\xad")), 6.0f);
}

TEST_F(FontMapTest, ShippedAtlasHoldsLatinLettersAndTheReplacementCharacter) {
    // Parses the metrics text directly, without FontMap, so a loading fault can't hide what the
    // atlas holds.
    const auto glyphs = readMetrics(generatedAtlas() + ".txt");
    for (const int code : {int('A'), 0xE9, 0xDF, 0x142, 0x17E, 0xFFFD})
        EXPECT_TRUE(glyphs.count(code)) << code;
}

// The graph's fonts print Cyrillic and Greek subjects, branch names and authors, with the
// dashes, quotes and ellipsis of a commit subject, each with its own glyph.
TEST_F(FontMapTest, ShippedAtlasesPrintCyrillicGreekAndPunctuationWithoutTheReplacementGlyph) {
    const std::string folder = brantel::test::programDir().toStdString() + "/data/FontMaps/";
    // Each character here fits one UTF-16 unit, so the loop below sees whole code points and
    // size() is the number of characters.
    const std::u16string subject = u"Исправить «ветку» — Ελληνικά “σχόλια”… ёЁїЇ";
    for (const auto& [name, size] : {std::pair<const char*, int>{"arial", 32}, {"arial", 64}, {"verdanab", 32}}) {
        SCOPED_TRACE(std::string(name) + std::to_string(size));
        FontMap font((folder + name).c_str(), size, false, false, false, nullptr);
        ASSERT_TRUE(font.load()) << text(font.error());
        for (const char16_t code : subject)
            EXPECT_GE(font.glyphIndex(code), 0) << int(code);
        LogCapture log({Log::Warning, Log::Error});
        device->calls.clear();
        font.print(0, 0, subject, Color(1, 1, 1, 1), 0);
        // Counting quads alone is not enough, since a placeholder also draws one.
        EXPECT_FALSE(log.contains("missing glyph"));
        size_t quads = 0;
        for (const DeviceCall& call : device->calls)
            quads += call.name == "DrawQuad";
        // Spaces draw a quad as well, so the count matches the full length.
        EXPECT_EQ(quads, subject.size());
    }
}

TEST_F(FontMapTest, CaretMarksStandAtEveryCaretPosition) {
    auto font = loadFont({metricsLine('a', 10), metricsLine('b', 20)});
    font->drawCaretMarks(5, 100, 1.0f, 2.0f, "ab");
    std::vector<std::vector<double>> lines;
    for (const DeviceCall& call : device->calls)
        if (call.name == "DrawLine")
            lines.push_back(call.args);
    // Line height 8, descender -2: from (8 - 2) * 2 + 100 down to -2 * 2 + 100.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::vector<double>{5, 112, 5, 96, 0.75, 1}));
    // Two letters have three carets: 5, then 5 + 10, then 5 + 10 + 20 after the last letter.
    EXPECT_EQ(lines[1][0], 15);
    EXPECT_EQ(lines[2][0], 35);
}

TEST_F(FontMapTest, VoidFontsAnswerZero) {
    FontMap font("void", 12, false, false, false, nullptr);
    LogCapture log({Log::Warning, Log::Error});
    EXPECT_EQ(font.lineHeight(), 0.0f);
    EXPECT_EQ(font.textWidth(Str("abc")), 0.0f);
    // Starts at a value that is not the answer, so the 0 below must have been written by the call.
    int index = 9;
    EXPECT_EQ(font.cursorIndex(1.0f, "abc", 4, &index), 0.0f);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(log.contains("FontMap::lineHeight - font void is void"));
    // The test never calls cursorPosition itself; the measuring calls above end in its message.
    EXPECT_TRUE(log.contains("FontMap::cursorPosition - font void is void"));
    EXPECT_FALSE(font.setPointSize(10));
    EXPECT_TRUE(font.unload());
}

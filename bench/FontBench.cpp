// Times 10,000 glyphs printed through the engine's bitmap font (the generated arial32 atlas
// beside the program) against plain OpenGL drawing the very same quads with the same texture,
// in one run, and prints the medians and their ratio.
// Usage: brantel_font_bench [RUNS]

#include "AnimationTrackManager.h"
#include "AssetPipeline.h"
#include "FontManager.h"
#include "FontMap.h"
#include "GameFont.h"
#include "MaterialManager.h"
#include "ModelManager.h"
#include "ParticleManager.h"
#include "RenderBenchSupport.h"
#include "ShaderManager.h"
#include "TextureManager.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string>

using namespace Vantorel;
using Vantorel::Bench::medianMs;
using Vantorel::Bench::report;

namespace {

// Draws the same 100 lines of 100 glyphs twice, once through GameFont and once with direct OpenGL
// calls, and reports both medians. The direct path takes its quads, texture coordinates, advances
// and texture from the loaded font's own face, so the font has to load first. Both paths share one
// context and the blend state set before the timings.
constexpr int lineLength = 100;
constexpr int lines = 100;

// The printable ASCII codes over and over, one line of 100 glyphs.
std::string benchLine() {
    std::string text;
    // Codes run from '!' (33) to '~' (126), leaving out the space. At k = 94 the text starts again
    // at '!', so the last glyph, k = 99, is '&'.
    for (int k = 0; k < lineLength; ++k)
        text += char('!' + k % 94);
    return text;
}

// What the print does per glyph, with the quads and texture coordinates the font computed.
void plainGlLine(FontMap& face, const std::string& text, float y) {
    const float* positions = &face.quadPositions().getData()[0].x;
    const float* uvs = &face.quadTextureCoordinates().getData()[0].x;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, face.deviceTextureId());
    float x = 0;
    for (char c : text) {
        const int g = face.glyphIndex(c);
        // Each glyph owns eight floats, four x,y corners, in both arrays, so glyph 2 starts at
        // float 16.
        const float* p = positions + g * 8;
        const float* t = uvs + g * 8;
        // Corners 0 and 3 of the stored quad span the rectangle. This order lets a four-vertex
        // strip cover it with two triangles, and coords must follow the same order or the glyph
        // image would be twisted.
        const float quad[8] = {p[0], p[1], p[6], p[1], p[0], p[7], p[6], p[7]};
        const float coords[8] = {t[0], t[1], t[6], t[1], t[0], t[7], t[6], t[7]};
        // The push and pop keep each translation to its own glyph. Without them the offsets would
        // add up, since x already holds the full distance from the line's start.
        glPushMatrix();
        glTranslatef(x, y, 0);
        glColor4f(1, 1, 1, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, quad);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, coords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glPopMatrix();
        x += face.glyphList().getData()[g].advance;
    }
    glDisable(GL_TEXTURE_2D);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so there is always a sample to take
    // the median of.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    Bench::GLTarget gl(512);
    if (!gl.ready()) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    AssetPipeline pipeline;
    pipeline.addManager(new MaterialManager());
    pipeline.addManager(new TextureManager());
    pipeline.addManager(new ShaderManager());
    pipeline.addManager(new ModelManager());
    pipeline.addManager(new FontManager());
    pipeline.addManager(new ParticleManager());
    pipeline.addManager(new AnimationTrackManager());
    GameFont* font = GameFont::Load("data/FontMaps/arial", 32, false, false, true);
    if (!font) {
        std::fprintf(stderr, "the arial32 atlas is missing beside the program\n");
        return 1;
    }
    const std::string text = benchLine();
    const Str line(text.c_str());
    const Color white(1, 1, 1, 1);
    gl.device->enableBlend();
    const double throughFont = medianMs(runs, [&] {
        for (int k = 0; k < lines; ++k)
            font->printAt(0, float(k * 5), line, white, 0);
        // Waits for the queued drawing to complete inside the timed work. Otherwise a sample could
        // cover little more than issuing the commands.
        glFinish();
    });
    const double plainGl = medianMs(runs, [&] {
        for (int k = 0; k < lines; ++k)
            plainGlLine(*font->face(), text, float(k * 5));
        glFinish();
    });
    std::printf("\nmedians of %d runs (Mesa %s)\n", runs, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    report("10,000 glyphs through GameFont", throughFont, plainGl, "plain GL, same quads");
    return 0;
}

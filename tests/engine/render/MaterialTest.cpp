/*
 * Checks how a material keeps its colours and texture layers, switches them on the device, finds
 * its texture files and comes through its binary record. For each test the fixture makes a fresh
 * recording device current and sets root to a temporary folder; the tests then read the device's
 * call list or compile count to see what the material asked for. The record tests go through
 * roundTrip, which writes one material and reads the bytes into another, so they exercise saveBin
 * and loadBin as a pair.
 */
#include "File.h"
#include "ImageFiles.h"
#include "LoaderSupport.h"
#include "Material.h"
#include "ProgramFolder.h"
#include "RecordingDevice.h"
#include "Shader.h"
#include "ShaderProgram.h"
#include "TempHome.h"
#include "Texture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// Counts shader compiles and links, which the recording device leaves to the base class.
class ShaderCountingDevice : public RecordingDevice {
public:
    bool compile(Shader&) override {
        // Reporting success lets the program carry on to its next shader, so one vertex and one
        // fragment shader bring the count to 2.
        ++compiles;
        return true;
    }
    int compiles = 0;
};

class MaterialTest : public testing::Test {
protected:
    void SetUp() override {
        GraphicsDevice::setCurrent(nullptr);
        device = std::make_unique<ShaderCountingDevice>();
        GraphicsDevice::setCurrent(device.get());
        root = home.path().toStdString() + "/";
    }
    void TearDown() override {
        // The materials switch and the program folder are static state that outlives the fixture.
        // Resetting them here also covers a test that an ASSERT ended early.
        Material::setMaterialsOff(false);
        setProgramFolder("");
        // The fixture destroys the device after TearDown, so the current pointer has to let go of
        // it first.
        GraphicsDevice::setCurrent(nullptr);
    }
    void writePng(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        PngImage image;
        image.width = image.height = 2;
        // 2 x 2 pixels with three samples each make the 12 values.
        image.samples.assign(12, 200);
        const std::vector<unsigned char> bytes = encodePng(image);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    // Writes the material's record at the given version and reads it back into out.
    bool roundTrip(Material& in, Material& out, int version, const std::string& folder, long* bytes = nullptr) {
        const std::string path = root + "material.bin";
        {
            // The inner block destroys the writing File before the size is taken and the record is
            // opened again, so both see the finished file.
            File file(File::create(path.c_str()), version);
            if (!in.saveBin(file))
                return false;
        }
        if (bytes)
            *bytes = long(std::filesystem::file_size(path));
        // The version must match the one used for writing, because a version 2 record holds four
        // bytes that a version 1 record lacks.
        File file(File::openRead(path.c_str()), version);
        return out.loadBin(file, folder.c_str());
    }

    brantel::test::TempHome home;
    std::string root;
    std::unique_ptr<ShaderCountingDevice> device;
};

TEST_F(MaterialTest, DefaultsAlphaAndActiveTextureChoice) {
    Material m("default");
    EXPECT_EQ(m.ambient(), Color(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_EQ(m.diffuse(), Color(0.8f, 0.8f, 0.8f, 1.0f));
    EXPECT_EQ(m.specular(), Color(0, 0, 0, 1));
    EXPECT_EQ(m.emission(), Color(0, 0, 0, 1));
    EXPECT_EQ(m.shininess(), 0.0f);
    EXPECT_TRUE(m.lighted());
    EXPECT_EQ(m.activeTexture(), -1);
    EXPECT_EQ(m.textureCount(), 0);

    m.setAlpha(0.5f);
    // One call to setAlpha reaches all four colours, each of which started with alpha 1.
    for (const Color& c : {m.ambient(), m.diffuse(), m.specular(), m.emission()})
        EXPECT_EQ(c.a, 0.5f);
    EXPECT_EQ(m.alpha(), 0.5f);

    Texture a("a.png", "Texture", false, false), b("b.png", "Texture", false, false);
    m.addTexture(&a, false, "");
    m.addTexture(&b, false, "");
    ErrorLog log;
    // -1 means no single layer is chosen, and with two layers 0 and 1 are the other valid values.
    // -2 and 3 fall on either side of that range; both are logged and leave the choice at -1.
    m.setActiveTexture(-2);
    EXPECT_EQ(m.activeTexture(), -1);
    EXPECT_TRUE(log.contains("invalid negative texture value"));
    m.setActiveTexture(3);
    EXPECT_EQ(m.activeTexture(), -1);
    EXPECT_TRUE(log.contains("invalid texture max index is 2"));
    m.setActiveTexture(1);
    EXPECT_EQ(m.activeTexture(), 1);
    m.setActiveTexture(-1);
    EXPECT_EQ(m.activeTexture(), -1);
    // A null texture is not added as an empty layer, so the count stays at 2.
    m.addTexture(nullptr, false, "");
    EXPECT_EQ(m.textureCount(), 2);
}

TEST_F(MaterialTest, EnableSwitchesDeviceTexturesByLayer) {
    Material m("wood");
    Texture a("a.png", "Texture", false, false), b("b.png", "Texture", false, false);
    m.addTexture(&a, false, "");
    m.addTexture(&b, false, "");

    // With materials switched off, neither enable nor disable may reach the device, not even for
    // the textures.
    Material::setMaterialsOff(true);
    m.enable();
    m.disable();
    EXPECT_TRUE(device->calls.empty());
    Material::setMaterialsOff(false);

    m.enable();
    m.disable();
    // No layer is active, so both are switched, each on the unit of its own index. The material
    // call comes before the texture calls in both directions.
    expectCalls(device->calls, {{"enable(Material)", {}},
                                {"enable(Texture)", {0}},
                                {"enable(Texture)", {1}},
                                {"disable(Material)", {}},
                                {"disable(Texture)", {0}},
                                {"disable(Texture)", {1}}});

    // Only the active layer, on unit 0.
    device->calls.clear();
    m.setActiveTexture(1);
    m.enable();
    ASSERT_EQ(device->calls.size(), 2u);
    EXPECT_EQ(device->calls[1].name, "enable(Texture)");
    // Layer 1 is the active one, yet the unit is 0: a single active layer does not keep its index
    // as its unit.
    EXPECT_EQ(device->calls[1].args[0], 0);
    m.clearTextures();
}

TEST_F(MaterialTest, TextureNamesResolveOnlyInsideTheModelFolder) {
    const std::string models = root + "models/";
    writePng(models + "wood.png");
    writePng(models + "tex/wood.png");
    writePng(root + "x.png");
    writePng(root + "work/stray.png");
    // Links inside the folder: to a file and a folder outside it, and to a file inside it.
    std::filesystem::create_symlink(root + "x.png", models + "link.png");
    std::filesystem::create_directory_symlink(root + "work", models + "out");
    std::filesystem::create_symlink(models + "wood.png", models + "alias.png");
    const std::filesystem::path startedIn = std::filesystem::current_path();
    // The working directory now holds stray.png. A lookup that fell back to it would find the bare
    // name "stray.png", which the table expects to fail.
    std::filesystem::current_path(root + "work");
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"wood.png", true},   {"tex/wood.png", true},     {"tex\\wood.png", true},
                 {"../x.png", false},  {"tex/../../x.png", false}, {"/x/wood.png", false},
                 {"stray.png", false}, {"", false},                {"C:/wood.png", false},
                 {"link.png", false},  {"out/stray.png", false},   {"alias.png", true}};
    for (const Case& c : cases) {
        // The name is judged by where it ends up: "tex\wood.png" counts as "tex/wood.png",
        // "tex/../../x.png" climbs out to an existing file and fails, and a link passes or fails
        // by its target.
        const Str path = resolveTexturePath(models.c_str(), c.name);
        EXPECT_EQ(!path.isEmpty(), c.found) << c.name;
    }
    EXPECT_EQ(std::string(resolveTexturePath(models.c_str(), "tex/wood.png").c_str()), models + "tex/wood.png");
    // The working directory belongs to the whole process, so it is put back for later tests. The
    // loop uses EXPECT, not ASSERT, so a failed case still gets here.
    std::filesystem::current_path(startedIn);
}

TEST_F(MaterialTest, RecordRoundTripByVersion) {
    Material in("brick");
    in.setAmbient(0.1f, 0.2f, 0.3f, 0.4f);
    in.setDiffuse(0.5f, 0.6f, 0.7f, 0.8f);
    in.setSpecular(1, 0, 1, 1);
    in.setShininess(12.5f);
    in.setLighted(false);
    in.setHidden(true);
    long v1 = 0, v2 = 0;
    Material out1("default"), out2("default");
    ASSERT_TRUE(roundTrip(in, out1, 1, root, &v1));
    ASSERT_TRUE(roundTrip(in, out2, 2, root, &v2));
    // Version 2 adds only the shader flag.
    EXPECT_EQ(v2 - v1, 4);
    for (Material* out : {&out1, &out2}) {
        // The targets were built as "default", so "brick" can only have come from the record.
        // Lighting and the other values also differ from a new material's.
        EXPECT_EQ(std::string(out->name().c_str()), "brick");
        EXPECT_EQ(out->ambient(), in.ambient());
        EXPECT_EQ(out->diffuse(), in.diffuse());
        EXPECT_EQ(out->specular(), in.specular());
        EXPECT_EQ(out->shininess(), 12.5f);
        EXPECT_FALSE(out->lighted());
        EXPECT_TRUE(out->hidden());
    }
}

TEST_F(MaterialTest, RecordTexturesLoadFromTheModelFolderAndSkipTheRest) {
    const std::string models = root + "models/";
    writePng(models + "wood.png");
    writePng(root + "x.png");
    Material in("wood");
    // The folder stored in this texture's name plays no part in loading: "wood.png" alone is
    // written, and it is found in models.
    Texture wood("/elsewhere/wood.png", "Texture", false, false), outside("../x.png", "Texture", false, false),
        missing("gone.png", "Texture", false, false);
    in.addTexture(&wood, false, "");
    in.addTexture(&outside, false, "");
    in.addTexture(&missing, false, "");
    Material out("default");
    ErrorLog log;
    // Textures that can't be found do not fail the record. They are logged and left out, so one of
    // three layers remains.
    ASSERT_TRUE(roundTrip(in, out, 2, models));
    // The writer keeps the file part only; "x.png" is then looked for beside the model.
    ASSERT_EQ(out.textureCount(), 1);
    EXPECT_EQ(std::string(out.texture(0)->name().c_str()), models + "wood.png");
    EXPECT_TRUE(log.contains("texture not found"));
    in.clearTextures();
}

TEST_F(MaterialTest, EmbeddedShaderLinksOnlyUnderTheProgramDataFolder) {
    ShaderProgram program("glow");
    program.vertexShader().setSource("void main() { gl_Position = ftransform(); }\n");
    program.fragmentShader().setSource("void main() { gl_FragColor = vec4(1.0); }\n");
    Material in("glow");
    in.setShader(&program);
    setProgramFolder((root + "program").c_str());
    std::filesystem::create_directories(root + "program/data/models");
    std::filesystem::create_directories(root + "downloads");

    Material outside("default");
    // The load itself succeeds; only the shader is dropped, and before anything is compiled.
    ASSERT_TRUE(roundTrip(in, outside, 2, root + "downloads/"));
    EXPECT_EQ(outside.shader(), nullptr);
    EXPECT_EQ(device->compiles, 0);

    // Reaching the data folder through ".." from outside does not count as outside.
    Material shipped("default");
    // The text of this path starts in downloads, but it leads to program/data/models, so a plain
    // prefix comparison would refuse it wrongly. The downloads folder has to exist for the ".." to
    // be followed.
    ASSERT_TRUE(roundTrip(in, shipped, 2, root + "downloads/../program/data/models/"));
    ASSERT_NE(shipped.shader(), nullptr);
    EXPECT_EQ(device->compiles, 2);
    EXPECT_EQ(std::string(shipped.shader()->name().c_str()), "glow");
}

TEST_F(MaterialTest, DamagedRecordCountsFail) {
    const std::string path = root + "bad.bin";
    {
        File file(File::create(path.c_str()), 2);
        Material m("m");
        ASSERT_TRUE(m.saveBin(file));
    }
    // The texture count sits after name (4 + 2), 4 colours, shininess, reserved, two flags.
    const long countAt = 6 + 64 + 4 + 4 + 2;
    // countAt comes to 80, so each pass overwrites bytes 80 to 83. The values are a negative
    // count, one far larger than the short file could hold, and the largest 32-bit count.
    for (std::int32_t bad : {-1, 1000000, 0x7fffffff}) {
        {
            // Opening for both input and output keeps the existing bytes; output alone would empty
            // the file and the test would no longer be about the count.
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(countAt);
            f.write(reinterpret_cast<const char*>(&bad), 4);
        }
        File file(File::openRead(path.c_str()), 2);
        Material out("default");
        EXPECT_FALSE(out.loadBin(file, root.c_str())) << bad;
        EXPECT_EQ(out.textureCount(), 0);
    }
}

} // namespace

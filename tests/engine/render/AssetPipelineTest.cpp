/*
 * Drives the asset pipeline and its managers with a recording device in place of a real one. The
 * tests write small PNG files into a temporary folder, load them by path and then judge the
 * outcome from the manager's contents, the device calls and the captured log text. Type keys and
 * the current pipeline are state of the whole process, so a test here cannot assume that it is the
 * first to touch them. Rollback follows one pattern for the managers tested: pushfront sets a
 * mark, assets are added, and rolleback removes those added since.
 */
#include "AnimationCurve.h"
#include "CorePipeline.h"
#include "FileTestSupport.h"
#include "FreshProcess.h"
#include "ImageFiles.h"
#include "LogCapture.h"
#include "ProgramFolder.h"
#include "RecordingDevice.h"
#include "TextureData.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Vantorel;
using namespace Vantorel::Testing;
using filetest::text;

namespace {

class AssetPipelineTest : public CurrentDeviceTest<> {
protected:
    // The 12 samples are 2 x 2 pixels with 3 channels each. The returned path is the exact string
    // that tests pass to load and later compare with the texture's name. A name may contain
    // subfolders, which the calling test creates first.
    std::string writePng(const std::string& name) {
        PngImage image;
        image.width = 2;
        image.height = 2;
        image.samples.assign(12, 128);
        const std::vector<unsigned char> bytes = encodePng(image);
        const std::string path = folder / name;
        filetest::writeBytes(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // Counts over everything recorded since device->calls was last cleared, so a test clears the
    // list just before the step it measures. The comparison adds 1 for a matching call and 0
    // otherwise.
    int deviceTextureDeletes() const {
        int n = 0;
        for (const DeviceCall& call : device->calls)
            n += call.name == "clear(Texture)";
        return n;
    }

    filetest::TempFolder folder;
};

} // namespace

// The core's managers in the order they draw their keys.
std::vector<int> coreManagerKeys() {
    // This order has to match the addManager calls in buildCorePipeline, because the fresh-process
    // check expects the list to read 0 to 6.
    return {MaterialManager::typeKey(), TextureManager::typeKey(), ShaderManager::typeKey(), ModelManager::typeKey(),
            FontManager::typeKey(),     ParticleManager::typeKey(), AnimationTrackManager::typeKey()};
}

// Keys are drawn once per process, by a class's first manager.
bool aFreshPipelineDrawsTheKeysInTheCoresOrder() {
    // A key of -1 means that no manager of the class has been built yet. With any other value the
    // keys were drawn earlier and the order could no longer be observed.
    if (TextureManager::typeKey() != -1)
        return false;
    auto pipeline = buildCorePipeline();
    return coreManagerKeys() == std::vector<int>{0, 1, 2, 3, 4, 5, 6};
}

TEST_F(AssetPipelineTest, ManagersTakeTheirKeysInTheCoresOrder) {
    // Other tests in this process may already have drawn keys in another order, so the exact
    // numbers are checked in a process of their own.
    EXPECT_IN_A_FRESH_PROCESS(aFreshPipelineDrawsTheKeysInTheCoresOrder());
    // Here, whatever ran before: each manager is found under its class's key.
    auto pipeline = buildCorePipeline();
    for (int key : coreManagerKeys()) {
        // Stops the test on a null manager, which the next line would dereference.
        ASSERT_NE(pipeline->manager(key), nullptr) << key;
        EXPECT_EQ(pipeline->manager(key)->key(), key);
    }
    EXPECT_EQ(text(managerOf<FontManager>(*pipeline)->name()), "FontManager");
    // A second manager of a class keeps the class's key.
    TextureManager second;
    EXPECT_EQ(second.key(), TextureManager::typeKey());
}

TEST_F(AssetPipelineTest, UnknownKeysAreReportedAndTheFirstPipelineStaysCurrent) {
    auto first = buildCorePipeline();
    EXPECT_EQ(AssetPipeline::current(), first.get());
    {
        // The second pipeline lives only inside this block: neither its construction nor its
        // destruction may change which pipeline is current.
        AssetPipeline second;
        EXPECT_EQ(AssetPipeline::current(), first.get());
    }
    EXPECT_EQ(AssetPipeline::current(), first.get());
    LogCapture errors({Log::Error});
    EXPECT_EQ(first->manager(-1), nullptr);
    EXPECT_EQ(first->manager(99), nullptr);
    EXPECT_TRUE(errors.contains("Asset Manager with key -1 not defined in Pipeline"));
    // After lookups of -1 and then 99 the error text holds only the line for 99, so a new error
    // replaces the earlier one instead of being appended.
    EXPECT_EQ(text(first->error()), "Asset Manager with key 99 not defined in Pipeline\n");
    first.reset();
    EXPECT_EQ(AssetPipeline::current(), nullptr);
}

TEST_F(AssetPipelineTest, RollbackDeletesExactlyTheTexturesAfterTheMarkNewestFirst) {
    TextureManager textures;
    const std::string kept = writePng("kept.png"), a = writePng("a.png"), b = writePng("b.png");
    ASSERT_NE(textures.load(kept.c_str()), nullptr);
    LogCapture debug({Log::Debug});
    textures.rolleback();
    EXPECT_EQ(textures.length(), 1) << "a rollback without a mark does nothing";
    // The mark is the present length, 1. The textures a and b then take positions 1 and 2, and the
    // rollback shrinks the list from 3 to 1 by removing [2] before [1].
    textures.pushfront();
    ASSERT_NE(textures.load(a.c_str()), nullptr);
    ASSERT_NE(textures.load(b.c_str()), nullptr);
    device->calls.clear();
    textures.rolleback();
    EXPECT_EQ(textures.length(), 1);
    EXPECT_EQ(text(textures.at(0)->name()), kept);
    EXPECT_EQ(deviceTextureDeletes(), 2) << "each rolled-back texture leaves the device";
    const std::vector<std::string>& lines = LogCapture::lines();
    // Filtering keeps the order of the log, so rolled[0] names the texture that was deleted first.
    std::vector<std::string> rolled;
    for (const std::string& line : lines)
        if (line.find("rolleback texture") != std::string::npos)
            rolled.push_back(line);
    ASSERT_EQ(rolled.size(), 2u);
    EXPECT_NE(rolled[0].find("[2] " + b), std::string::npos) << rolled[0];
    EXPECT_NE(rolled[1].find("[1] " + a), std::string::npos) << rolled[1];
    EXPECT_TRUE(debug.contains("+ Pushing texture memory index [1] 1"));
    EXPECT_TRUE(debug.contains("- Rolling back texture memory from 3 to 1"));
}

TEST_F(AssetPipelineTest, SameNameLoadsShareThePixelsWithoutReadingTheFile) {
    TextureManager textures;
    const std::string path = writePng("wood.png");
    Texture* first = textures.load(path.c_str());
    ASSERT_NE(first, nullptr);
    // With the file gone, the second load can succeed only from the texture already held.
    std::filesystem::remove(path);
    Texture* second = textures.load(path.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The second load gives a new Texture object that points at the same pixel data, so the two
    // differ in address but not in data.
    EXPECT_EQ(second->data(), first->data());
    EXPECT_TRUE(second->isShared());
    EXPECT_EQ(first->wrapMode(), unsigned(Texture::Repeat));

    // The six-argument form returns the held texture itself unless a unique copy is asked for.
    EXPECT_EQ(textures.load(path.c_str(), true, false, true, 2, true), first);
    // Only the third argument differs from the call above. It asks for a unique copy, which fails
    // because the file was removed.
    EXPECT_EQ(textures.load(path.c_str(), true, true, true, 2, true), nullptr) << "a unique copy reads the file";
    EXPECT_EQ(textures.load(""), nullptr);
    EXPECT_EQ(textures.find("nothing"), nullptr);
    // Only the two plain loads added an entry; returning the held texture and the failed loads
    // left the list alone.
    EXPECT_EQ(textures.length(), 2);
    // The shared copy goes first and leaves the device texture to its owner.
    device->calls.clear();
    textures.clear();
    // Two textures are destroyed but one device texture is released. A count of 2 would mean that
    // the shared copy also freed what it does not own.
    EXPECT_EQ(deviceTextureDeletes(), 1);
}

TEST_F(AssetPipelineTest, MaterialsAreFoundByNameFromAPosition) {
    MaterialManager materials;
    Material* wood = new Material("wood");
    Material* stone = new Material("stone");
    Material* wood2 = new Material("wood");
    materials.append(wood);
    materials.append(stone);
    materials.append(wood2);
    EXPECT_EQ(materials.find("wood"), wood);
    // The search begins at the given position and does not wrap: "wood" from 1 skips position 0
    // and finds position 2, while "stone" from 2 misses the entry at 1.
    EXPECT_EQ(materials.findFrom("wood", 1), wood2);
    EXPECT_EQ(materials.findFrom("stone", 2), nullptr);
    LogCapture debug({Log::Debug});
    materials.pushfront();
    materials.append(new Material("glass"));
    materials.rolleback();
    EXPECT_TRUE(debug.contains("rolleback material [3] glass"));
    EXPECT_EQ(materials.length(), 3);
}

TEST_F(AssetPipelineTest, ManagersWithoutACountWarn) {
    LogCapture warnings({Log::Warning});
    ShaderManager shaders;
    ParticleManager particles;
    // These managers answer 0 whatever they hold and log a warning with their own name, so
    // length() says nothing about their contents.
    EXPECT_EQ(shaders.length(), 0);
    EXPECT_EQ(particles.length(), 0);
    EXPECT_TRUE(warnings.contains("AssetManager::length() methode not implemented for asset ShaderManager"));
    EXPECT_TRUE(warnings.contains("AssetManager::length() methode not implemented for asset ParticleManager"));
    LogCapture debug({Log::Debug});
    // Rollback works here without a usable length(): the mark is taken while the manager is empty,
    // so the appended system has index 0 and is removed.
    particles.pushfront();
    particles.append(new ParticleSystem("sparks"));
    particles.rolleback();
    EXPECT_TRUE(debug.contains("rolleback particle system [0] sparks"));
    shaders.pushfront();
    shaders.append(new ShaderProgram("glow"));
    shaders.rolleback();
    EXPECT_TRUE(debug.contains("rolleback shader glow 0"));
}

TEST_F(AssetPipelineTest, AnimationTracksRollBackAndUnlink) {
    AnimationTrackManager tracks;
    auto* kept = new AnimationTrack("position.x", 0, true);
    tracks.append(kept);
    tracks.pushfront();
    tracks.append(new AnimationTrack("lookat.y", 0, true));
    LogCapture log({Log::Debug, Log::Info});
    tracks.rolleback();
    EXPECT_TRUE(log.contains("rolleback animation track lookat.y 1"));
    EXPECT_TRUE(log.contains("Deleting AnimationTrack (lookat.y)"));
    // remove only unlinks the track and hands ownership back, so the test deletes it. Rollback and
    // clear, by contrast, delete the tracks themselves.
    tracks.remove(kept);
    EXPECT_EQ(tracks.length(), 0);
    delete kept;
    tracks.append(new AnimationTrack("a", 0, true));
    tracks.clear();
    EXPECT_TRUE(log.contains("AnimationTrackManager::clear 1 Animation Track"));
    EXPECT_TRUE(log.contains("AnimationTrack[0] a address"));
}

TEST_F(AssetPipelineTest, DataPathsMissingHereAreTakenFromBesideTheProgram) {
    std::filesystem::create_directories(folder.path() / "program/data/icons");
    std::filesystem::create_directories(folder.path() / "work");
    writePng("program/data/icons/wood.png");
    writePng("work/plain.png");
    setProgramFolder((folder / "program").c_str());
    // From the work folder, data/icons/wood.png does not exist as a relative path, so the first
    // load has to fall back to the program folder. plain.png is found directly.
    filetest::CurrentFolder inWork(folder.path() / "work");
    TextureManager textures;
    EXPECT_NE(textures.load("data/icons/wood.png"), nullptr);
    EXPECT_EQ(textures.load("icons/wood.png"), nullptr) << "only data/ paths look beside the program";
    EXPECT_NE(textures.load("plain.png"), nullptr);
    // A path found in neither place comes back unchanged.
    EXPECT_EQ(text(resolveDataPath("data/none.png")), "data/none.png");
    setProgramFolder("");
}

/*
 * Checks the LibAVCodec decoder and the GUIVideo widget against generated videos whose pictures
 * each carry their own frame number as a colour. VideoFiles writes the videos on first use, and
 * both fixtures refuse to run a test if that failed. The decoder tests read the number from the
 * decoded picture with shownIndex(), and the widget tests read it from the rendered pixels with
 * probedIndex(). Thus a wrong, repeated or skipped frame is caught, not just a wrong counter.
 */
#include "FileTestSupport.h"
#include "GLTestSupport.h"
#include "GUIButton.h"
#include "GUIFrame.h"
#include "GUILabel.h"
#include "GUIVideo.h"
#include "LibAVCodec.h"
#include "LogCapture.h"
#include "VideoFixtureProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

using namespace Vantorel;
using namespace Vantorel::Testing;
using brantel::tools::fixtureIndex;

namespace {

// The fixture videos, written once for the whole program.
class VideoFiles {
public:
    // The static local is built on the first call, so the generator runs once however many tests
    // ask for the files.
    static const VideoFiles& get() {
        static VideoFiles files;
        return files;
    }
    std::string operator/(const std::string& name) const { return folder / name; }
    bool ok = false;
    std::string error;

private:
    // All members, folder included, are initialised before this body runs, so the path is ready
    // and ok receives the result. A failure is kept in error for SetUp() to report.
    VideoFiles() { ok = brantel::tools::writeFixtureSetByProgram(folder.path().string(), error); }
    filetest::TempFolder folder;
};

// The index coded by the middle pixel of the decoder's picture.
int shownIndex(const LibAVCodec& codec) {
    // Rows are packed at 3 bytes a pixel. For a 64 x 48 picture the middle pixel starts at (24 *
    // 64 + 32) * 3 = 4704.
    const std::uint8_t* p = codec.picture() + (size_t(codec.height() / 2) * codec.width() + codec.width() / 2) * 3;
    return fixtureIndex(p[0], p[1], p[2]);
}

// Also used by the TEST_F cases below, which must not call GetParam(): only the TEST_P cases have
// a parameter.
class VideoDecoderTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(VideoFiles::get().ok) << VideoFiles::get().error; }
    std::string file(const std::string& name) const { return VideoFiles::get() / name; }
};

} // namespace

TEST_P(VideoDecoderTest, YieldsTheFortyFramesInOrderAndSeeksToAnyOfThem) {
    LibAVCodec codec(150);
    ASSERT_TRUE(codec.open(file(GetParam()).c_str()));
    EXPECT_EQ(codec.frameCount(), 40);
    EXPECT_FLOAT_EQ(codec.frameRate(), 25.0f);
    EXPECT_GT(codec.frameStampDuration(), 0);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(codec.readFrame()) << i;
        EXPECT_EQ(codec.currentFrame(), i);
        EXPECT_EQ(shownIndex(codec), i);
    }
    EXPECT_FALSE(codec.readFrame()) << "end of the media";
    // A failed read must leave the previous picture in place, so a player can go on showing it.
    EXPECT_EQ(shownIndex(codec), 39) << "the last picture stays";

    // The targets jump both back and forward, and 23 comes twice from different places. The second
    // read proves that decoding carries on from the target instead of merely showing one right
    // picture.
    for (int target : {23, 5, 37, 0, 23}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(codec.seekFrame(target));
        ASSERT_TRUE(codec.readFrame());
        EXPECT_EQ(codec.currentFrame(), target);
        EXPECT_EQ(shownIndex(codec), target);
        ASSERT_TRUE(codec.readFrame());
        EXPECT_EQ(shownIndex(codec), target + 1);
    }
    // Position 40 is accepted as the end of the media even though the frames run from 0 to 39;
    // only the read after it fails.
    EXPECT_TRUE(codec.seekFrame(40));
    EXPECT_FALSE(codec.readFrame()) << "one past the last frame";
}

// Each case is named by its container: the file's ending.
INSTANTIATE_TEST_SUITE_P(Containers, VideoDecoderTest, testing::Values("frames.avi", "frames.mp4", "frames.mkv"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             const std::string file = info.param;
                             // Test names may hold only letters, digits and underscores, so the
                             // dot has to go: "frames.mp4" becomes "mp4".
                             return file.substr(file.rfind('.') + 1);
                         });

TEST_F(VideoDecoderTest, ASmallCacheRotatesAndRestarts) {
    LibAVCodec codec(4);
    ASSERT_TRUE(codec.open(file("frames.mp4").c_str()));
    EXPECT_EQ(codec.cacheSize(), 4);
    EXPECT_FALSE(codec.getCachedFrame(0)) << "nothing decoded yet";
    // Frames 0 to 3 fill the four slots. The fifth read drops frame 0, so the window holds frames
    // 1 to 4 and the newest stays in slot 3.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(codec.readFrame());
    EXPECT_EQ(codec.cacheFirstFrame(), 0);
    EXPECT_EQ(codec.currentCacheSlot(), 3);
    ASSERT_TRUE(codec.readFrame());
    EXPECT_EQ(codec.cacheFirstFrame(), 1) << "frame 4 rotates the window";
    EXPECT_EQ(codec.currentCacheSlot(), 3);
    EXPECT_FALSE(codec.getCachedFrame(0));
    EXPECT_FALSE(codec.getCachedFrame(5)) << "first frame + cache size";
    // Frame 2 is still in the window, so it becomes the current picture without decoding.
    ASSERT_TRUE(codec.getCachedFrame(2));
    EXPECT_EQ(shownIndex(codec), 2);
    EXPECT_EQ(codec.currentFrame(), 2);

    // Frame 30 lies far outside the window 1 to 4, so the old pictures are given up and frame 30
    // takes slot 0.
    ASSERT_TRUE(codec.seekFrame(30));
    ASSERT_TRUE(codec.readFrame());
    EXPECT_EQ(codec.cacheFirstFrame(), 30) << "a jump restarts the window";
    EXPECT_EQ(codec.currentCacheSlot(), 0);
}

TEST_F(VideoDecoderTest, TheCacheStaysWithinItsByteLimit) {
    // 150 pictures of 64 x 48 fit; the limit only shrinks the window of large videos.
    LibAVCodec codec(150);
    ASSERT_TRUE(codec.open(file("frames.avi").c_str()));
    EXPECT_EQ(codec.cacheSize(), 150);
    EXPECT_LE(std::int64_t(codec.cacheSize()) * codec.frameBytes(), LibAVCodec::maxCacheBytes);
    // At 64 * 48 * 3 = 9216 bytes a picture, this many slots would need over 9 GB, so the window
    // must shrink to the whole number of pictures that fit the limit.
    LibAVCodec huge(1 << 20);
    ASSERT_TRUE(huge.open(file("frames.avi").c_str()));
    EXPECT_EQ(huge.cacheSize(), int(LibAVCodec::maxCacheBytes / huge.frameBytes()));
}

TEST_F(VideoDecoderTest, AudioOnlyDamagedAndForeignFiles) {
    {
        LogCapture log({Log::Info, Log::Error, Log::Warning});
        LibAVCodec codec(8);
        // A file without video still opens, since its sound can be used; only reading pictures
        // fails.
        EXPECT_TRUE(codec.open(file("tone.wav").c_str()));
        EXPECT_TRUE(log.contains("No video stream found in media"));
        EXPECT_EQ(codec.audioSampleRate(), 8000);
        EXPECT_EQ(codec.audioChannels(), 1);
        EXPECT_FALSE(codec.readFrame());
        EXPECT_TRUE(codec.seekFrame(0)) << "the audio stream is seekable";
    }
    filetest::TempFolder scratch;
    const std::string garbage = scratch / "garbage.mp4";
    {
        std::ofstream out(garbage, std::ios::binary);
        // A formula instead of random numbers gives the same bytes in each run.
        for (int i = 0; i < 4096; ++i)
            out.put(char((i * 7919) >> 3));
    }
    {
        LogCapture log({Log::Error, Log::Warning});
        LibAVCodec codec(8);
        EXPECT_FALSE(codec.open(garbage.c_str()));
        // Either message will do, because the library may give up while opening the file or later
        // while looking for its streams.
        EXPECT_TRUE(log.contains("Couldn't open file " + garbage) || log.contains("Couldn't find stream information"));
        // After a failed open, reading and seeking must report failure and render() must return
        // without a picture.
        EXPECT_FALSE(codec.readFrame());
        EXPECT_FALSE(codec.seekFrame(3));
        codec.render();
    }
    {
        LibAVCodec codec(8);
        const std::string missing = scratch / "missing.avi";
        LogCapture log({Log::Error});
        EXPECT_FALSE(codec.open(missing.c_str()));
        EXPECT_TRUE(log.contains("Couldn't open file " + missing));
    }
    // Cut-off files: each either fails to open or stops early; none crashes.
    for (const char* name : {"frames.avi", "frames.mp4", "frames.mkv"}) {
        SCOPED_TRACE(name);
        const std::string whole = filetest::readBytes(file(name));
        for (double share : {0.2, 0.5, 0.9}) {
            const std::string cut = scratch / ("cut-" + std::to_string(int(share * 10)) + "-" + name);
            // The unnamed stream closes at the end of this statement, so the file is complete
            // before the decoder opens it.
            std::ofstream(cut, std::ios::binary) << whole.substr(0, size_t(whole.size() * share));
            LibAVCodec codec(8);
            if (!codec.open(cut.c_str()))
                continue;
            int read = 0;
            // The limit of 100 ends the loop even if the decoder kept reporting success, so the
            // test fails on the count instead of hanging.
            while (read < 100 && codec.readFrame())
                ++read;
            EXPECT_LT(read, 40);
            // The results are not checked: a seek past the cut may succeed or fail, but it has to
            // return.
            codec.seekFrame(20);
            codec.readFrame();
        }
        // Bytes flipped in the middle of the data: decoding goes on past the damage.
        std::string damaged = whole;
        // XOR with a nonzero value changes each byte it touches, so these 200 bytes are sure to
        // differ from the original.
        for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 200 && i < damaged.size(); ++i)
            damaged[i] = char(damaged[i] ^ 0x5a);
        const std::string path = scratch / (std::string("damaged-") + name);
        std::ofstream(path, std::ios::binary) << damaged;
        LibAVCodec codec(8);
        if (codec.open(path.c_str())) {
            int read = 0;
            while (read < 100 && codec.readFrame())
                ++read;
            EXPECT_LE(read, 41);
        }
    }
}

TEST(VideoDecoderVersionTest, NamesTheLoadedLibavutil) {
    const std::string text = LibAVCodec::versionString().c_str();
    // regex_match compares the whole text, so the closing line break is part of what is required.
    EXPECT_TRUE(std::regex_match(text, std::regex("AV using ffmpeg version : Lavu\\d+\\.\\d+\\.\\d+\n"))) << text;
}

namespace {

// Draws the widget on a real GL device and reads pixels back. The base SetUp() runs first because
// draw() needs its device.
class VideoWidgetTest : public GLDeviceTest {
protected:
    int targetSide() const override { return 400; }
    void SetUp() override {
        GLDeviceTest::SetUp();
        ASSERT_TRUE(VideoFiles::get().ok) << VideoFiles::get().error;
    }
    // The widget comes back without a size and before its first frame: tests call setSize(), and
    // the first advance() shows frame 0.
    std::unique_ptr<GUIVideo> player(const std::string& name, bool controls) {
        auto video = std::make_unique<GUIVideo>((VideoFiles::get() / name).c_str());
        video->setShowControls(controls);
        video->createPlayer();
        return video;
    }
    void draw(GUI& widget) {
        device->CameraView2D();
        // Clearing to opaque black gives the letterbox bands a known colour to be compared with.
        device->clear(Color(0, 0, 0, 1));
        widget.render();
    }
    // Sets the pointer position and the horizontal movement, and leaves the remaining values at 0.
    static GUIMouseInput at(float x, float y, float dx = 0) { return GUIMouseInput(1, x, y, dx, 0, 0, 0, 0); }
};

int probedIndex(const Color& c) {
    // Rounding matters: a channel read back as 199.99 must count as 200, where truncation would
    // give 199 and perhaps another index.
    return fixtureIndex(int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)));
}

} // namespace

TEST_F(VideoWidgetTest, AWideVideoIsLetterboxedAndShowsItsCurrentFrame) {
    auto video = player("wide.avi", false);
    // The picture fills the width of 400 and is 225 high, which leaves (400 - 225) / 2 = 87.5
    // below and above. The probes at 86 and 314 therefore hit the bands, those at 89 and 311 the
    // picture.
    video->setSize(400, 400);
    video->advance();
    draw(*video);
    EXPECT_EQ(probedIndex(probe(200, 200)), 0);
    EXPECT_EQ(probedIndex(probe(5, 89)), 0) << "just inside the picture (from y 87.5)";
    EXPECT_EQ(probedIndex(probe(395, 311)), 0) << "just inside the picture (to y 312.5)";
    expectColour(probe(200, 86), Color(0, 0, 0, 1), "band below");
    expectColour(probe(200, 314), Color(0, 0, 0, 1), "band above");
    // Two more steps lead from frame 0 to frame 2, so a texture uploaded only once would still
    // show 0.
    video->advance();
    video->advance();
    draw(*video);
    EXPECT_EQ(probedIndex(probe(200, 200)), 2) << "the texture follows the decoded picture";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VideoWidgetTest, ControlsPlayPauseAndSeekByDraggingTheKnob) {
    auto video = player("frames.avi", true);
    testing::internal::CaptureStdout();
    video->setSize(400, 300);
    video->setSize(400, 300);
    const std::string printed = testing::internal::GetCapturedStdout();
    size_t resizes = 0;
    // After the first match the search accepts a resize to any size, so an extra layout with other
    // numbers is counted as well.
    for (size_t at = printed.find(" ------ resize 400 300"); at != std::string::npos;
         at = printed.find(" ------ resize", at + 1))
        ++resizes;
    EXPECT_EQ(resizes, 1u) << "the same size lays out once";

    video->advance();
    EXPECT_EQ(video->decoder()->currentFrame(), 0);
    EXPECT_STREQ(video->timeLabel()->text().c_str(), "0");
    video->advance();
    EXPECT_STREQ(video->timeLabel()->text().c_str(), "1");

    GUIButton* play = video->playButton();
    // Without a font the controls are a line high: the press lands on their lower edge.
    auto press = at(play->x() + 2, play->y());
    video->mousePressed(press);
    EXPECT_FALSE(video->isPlaying());
    // The button text names the present state, not the action a press would take: "pause" while
    // paused, "play" while playing.
    EXPECT_STREQ(play->text().c_str(), "pause");
    video->advance();
    EXPECT_EQ(video->decoder()->currentFrame(), 1) << "paused: no decoding";
    video->mousePressed(press);
    EXPECT_TRUE(video->isPlaying());
    EXPECT_STREQ(play->text().c_str(), "play");

    GUIFrame* knob = video->progressKnob();
    auto grab = at(knob->x() + 1, knob->y() + 1);
    video->mousePressed(grab);
    // A movement of 1000 is far wider than the widget, so the knob has to stop at the right end of
    // its track.
    auto drag = at(grab.x + 1000, grab.y, 1000);
    video->mouseMovement(drag);
    GUIFrame* track = video->controlFrame();
    EXPECT_FLOAT_EQ(knob->x(), track->x() + track->width() - knob->width());
    EXPECT_STREQ(video->timeLabel()->text().c_str(), "fr = 40");

    // No release was sent, so the knob is still held. Moving it back by half its travel gives half
    // of 40, and the decoder must already stand at frame 20 during the drag.
    auto back = at(knob->x(), knob->y(), -(track->width() - knob->width()) / 2);
    video->mouseMovement(back);
    EXPECT_STREQ(video->timeLabel()->text().c_str(), "fr = 20");
    EXPECT_EQ(video->decoder()->currentFrame(), 20);
    draw(*video);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VideoWidgetTest, HiddenControlsIgnoreThePointer) {
    auto video = player("frames.avi", false);
    video->setSize(200, 200);
    video->advance();
    GUIButton* play = video->playButton();
    // The same kind of press that pauses the visible player has to do nothing here.
    auto press = at(play->x() + 2, play->y() + 2);
    video->mousePressed(press);
    EXPECT_TRUE(video->isPlaying());
    auto move = at(50, 50, 30);
    video->mouseMovement(move);
    EXPECT_STREQ(video->timeLabel()->text().c_str(), "0");
    // At 25 frames a second a frame lasts 1000 / 25 = 40 ms.
    EXPECT_EQ(video->framePeriodMs(), 40);
}

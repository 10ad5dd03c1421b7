/*
 * Exercises the ALSA sound device without needing a sound card. Each test selects a PCM through
 * BRANTEL_ALSA_DEVICE or an .asoundrc in a temporary home, drops libasound's cached configuration
 * where the file changed, and only then opens the device. A missing card tests the failure path,
 * the null device tests opening and pacing, and a file PCM records what was played for an exact
 * comparison. The fixture saves the environment variable and puts it back, so the order of the
 * tests does not matter.
 */
#include "GameCore.h"
#include "LogCapture.h"
#include "SoundDevice.h"
#include "SoundDeviceALSA.h"
#include "SoundServer.h"
#include "SoundStream.h"
#include "SoundTestSupport.h"
#include "TempHome.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// BRANTEL_ALSA_DEVICE for one test, and ALSA's configuration read again from the test's home.
class AlsaTest : public testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("BRANTEL_ALSA_DEVICE");
        // Kept apart from the text, so that a variable that was set but empty is restored as empty
        // and not removed.
        hadName = saved != nullptr;
        // The text is copied because getenv's pointer may not survive the unsetenv that follows.
        if (saved)
            savedName = saved;
        unsetenv("BRANTEL_ALSA_DEVICE");
        // libasound caches its configuration for the whole process. Freeing it makes the next open
        // read the files again, now from the test's home.
        snd_config_update_free_global();
        ASSERT_EQ(SoundDevice::current(), nullptr);
    }
    void TearDown() override {
        if (hadName)
            setenv("BRANTEL_ALSA_DEVICE", savedName.c_str(), 1);
        else
            unsetenv("BRANTEL_ALSA_DEVICE");
        // Drops what was read from this test's home, so that a later test does not open devices
        // defined in a folder that is gone.
        snd_config_update_free_global();
    }
    brantel::test::TempHome home;
    bool hadName = false;
    std::string savedName;
};

// Whatever this machine's sound set-up, the test home's configuration names a card that is not
// there as "default".
TEST_F(AlsaTest, DefaultFailsWithoutACardAndTheCoreGoesOn) {
    {
        // The inner block closes the stream, which puts the whole file on disk before libasound
        // reads it.
        std::ofstream rc(home.path().toStdString() + "/.asoundrc");
        // The "!" replaces an existing definition of the same name instead of merging with it, so
        // nothing of the machine's own default remains.
        rc << "pcm.!default {\n  type hw\n  card 57\n}\nctl.!default {\n  type hw\n  card 57\n}\n";
    }
    snd_config_update_free_global();
    {
        LogCapture log({Log::Error, Log::Debug});
        SoundDeviceALSA device;
        EXPECT_FALSE(device.open(48000, 2));
        const auto has = [](const std::vector<std::string>& lines, const char* text) {
            for (const std::string& line : lines)
                if (line.find(text) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(has(log.errors(), "unable to open wave mapper device"));
        EXPECT_EQ(log.errors().size(), 1u) << "libasound's chatter is no error of ours";
        EXPECT_TRUE(has(log.debugs(), "cannot open PCM \"default\"")) << "ALSA's own reason goes to the debug log";
    }
    LogCapture log({Log::Error, Log::Warning});
    auto core = std::make_unique<GameCore>(nullptr, nullptr);
    EXPECT_TRUE(core->initialize());
    EXPECT_TRUE(log.contains("GameCore::initialize continuing without an open audio queue"));
    ASSERT_NE(core->audioQueue(), nullptr);
    // The pointer is fetched while the core still exists and deleted once the core is gone.
    // Destroying the core does not free the device, and deleting null would do no harm.
    SoundDevice* device = core->audioQueue()->device();
    core.reset();
    delete device;
}

TEST_F(AlsaTest, TheNullDeviceOpens) {
    setenv("BRANTEL_ALSA_DEVICE", "null", 1);
    SoundDeviceALSA device;
    ASSERT_TRUE(device.open(48000, 2));
    List<SoundStream*> layers;
    for (int i = 0; i < 6 * SoundDeviceQueued::blockBytes / 4; ++i)
        ASSERT_TRUE(device.mixLayers(layers, nullptr));
    device.close();
    EXPECT_FALSE(device.isOpen());
}

// The null device takes every block at once: the mixer is held to the clock, not to how fast
// the sink takes (it kept a core busy while a sound looped).
TEST_F(AlsaTest, TheMixerKeepsToTheClockOnASinkThatNeverWaits) {
    setenv("BRANTEL_ALSA_DEVICE", "null", 1);
    SoundDeviceALSA device;
    ASSERT_TRUE(device.open(48000, 2));
    List<SoundStream*> layers;
    const auto started = std::chrono::steady_clock::now();
    // Calls the mixer as fast as it returns for 0.6 s, so only the device's own pacing can hold it
    // back.
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(600))
        ASSERT_TRUE(device.mixLayers(layers, nullptr));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The position is read before the device closes. With a wall time of 0.6 s it must stay under
    // 0.6 + 0.25 + 0.5 = 1.35 s.
    const double written = device.positionSeconds();
    device.close();
    // The wall time, the lead and the blocks queued behind it; without the pace seconds of sound.
    EXPECT_LT(written, wall + 0.25 + 0.5) << written << " s written in " << wall << " s";
}

TEST_F(AlsaTest, AFilePcmReceivesThePlayedSamplesExactly) {
    QTemporaryDir dir;
    const std::string captured = dir.path().toStdString() + "/captured.raw";
    {
        std::ofstream rc(home.path().toStdString() + "/.asoundrc");
        // The file PCM writes a copy of what it receives and passes it on to null. The raw format
        // adds no header, so byte 0 of the file belongs to the first sample.
        rc << "pcm.brantelcapture {\n  type file\n  slave.pcm \"null\"\n  file \"" << captured
           << "\"\n  format \"raw\"\n}\n";
    }
    snd_config_update_free_global();
    setenv("BRANTEL_ALSA_DEVICE", "brantelcapture", 1);
    const auto samples = ramp(5000, 2);
    const std::string fixture = writeFile(dir, "fixture.wav", waveFile(2, 48000, samples));
    // The factory is shared by the whole process, so it is saved here and restored below.
    SoundDevice::Factory saved = SoundDevice::factory;
    SoundDevice::factory = &SoundDevice::createSoundDevice;
    {
        SoundDeamon daemon;
        ASSERT_TRUE(daemon.open(48000, 2));
        // Declared after the daemon it points to, so it is destroyed first, while the daemon still
        // exists.
        SoundServer server(&daemon);
        server.playFile(fixture.c_str(), 0);
        SoundStream* stream = server.layer(0);
        ASSERT_NE(stream, nullptr);
        // A stalled playback ends the wait after 60 s and fails the check on endCount instead of
        // hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (stream->endCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(stream->endCount(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The device goes before the file is read, so nothing is still being written. It also leaves
    // no current device, which the next SetUp asserts.
    delete SoundDevice::current();
    SoundDevice::factory = saved;
    std::ifstream in(captured, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Samples take two bytes each. The offset passed to samplesOf below is in bytes, while its
    // count is in samples.
    ASSERT_GE(bytes.size(), samples.size() * 2);
    EXPECT_EQ(samplesOf(bytes, 0, samples.size()), samples);
    const auto rest = samplesOf(bytes, samples.size() * 2);
    // How much follows the fixture depends on timing, so any length will do as long as it is
    // silent.
    for (size_t i = 0; i < rest.size(); ++i)
        ASSERT_EQ(rest[i], 0) << "silence after the fixture, sample " << i;
}

} // namespace

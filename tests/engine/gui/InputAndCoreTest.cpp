/*
 * Checks how queued input becomes key and button states, how a window without a device behaves,
 * and how the core starts, steps, pauses, quits and samples memory. The core tests share a fixture
 * that adds a capture sound device to the recording graphics device by swapping the static
 * SoundDevice::factory, which it restores afterwards. Input and memory tests set their Stopwatch
 * by hand, so "this frame" and "two seconds" are exact numbers and nothing waits. Errors are
 * checked through the log or captured standard output, since most of the failing calls return just
 * false, null or 0.
 */
#include "CorePipeline.h"
#include "FontManager.h"
#include "FontTestSupport.h"
#include "GUIContext.h"
#include "GUIPopupMenu.h"
#include "GameCore.h"
#include "GuiTestSupport.h"
#include "InputDevice.h"
#include "KeyboardDevice.h"
#include "LogCapture.h"
#include "ProgramFolder.h"
#include "SoundDevice.h"
#include "SoundDeviceCapture.h"
#include "TestPaths.h"

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

TEST(KeyTable, CharactersMapToTheirKeys) {
    struct Case {
        // Unsigned, because 163 lies outside ASCII and would not fit a signed char.
        unsigned char character;
        int code;
    };
    const Case cases[] = {{'/', 296}, {'*', 94}, {'-', 97}, {'.', 98}, {'+', 299}, {' ', 83}, {'\t', 2},
                          {'^', 146}, {163, 182}, {'a', 149}, {'Z', 142}, {'7', 107}, {'$', 87}, {'@', 116}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardDevice::keyCode(c.character), c.code) << int(c.character);
    // The miss is reported on standard output, not in the log, so the output is captured around
    // the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(KeyboardDevice::keyCode(1), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("KeyboardDevice::keyCode key not found (1)"),
              std::string::npos);
    // An unknown code does not fail: it falls back to index 0 and an entry named "(void)".
    EXPECT_STREQ(KeyboardDevice::keyEntry(9999).name, "(void)");
    EXPECT_EQ(KeyboardDevice::keyIndex(9999), 0);
    EXPECT_STREQ(KeyboardDevice::keyEntry(9).name, "Escape");
    EXPECT_STREQ(KeyboardDevice::entryAt(KeyboardDevice::entryCount - 1).name, "decimal");
}

TEST(InputDevices, QueuedEventsBecomeButtonStates) {
    GameInput input;
    ASSERT_TRUE(input.initialize());
    InputDevice* device = input.device();
    Stopwatch clock;
    clock.setElapsed(100);
    KeyEvent down;
    down.code = 149;
    down.state.state = 1;
    device->keyQueue.append(down);
    // The same press queued twice within one update sets the repeated flag and lists the key twice
    // in pressedKeys, yet repeatCount stays 0.
    device->keyQueue.append(down);
    input.update(clock);
    const KeyEntry& a = KeyboardDevice::keyEntry(149);
    EXPECT_EQ(a.state.state, 1);
    EXPECT_EQ(a.state.repeatCount, 0);
    EXPECT_TRUE(a.repeated);
    EXPECT_EQ(device->pressedKeys.getCount(), 2);
    EXPECT_TRUE(input.isKeyPressed(149));
    EXPECT_TRUE(a.state.pressedThisFrame(clock));
    // No update runs in between: moving the clock from 100 to 116 is enough to end the frame of
    // the press.
    clock.setElapsed(116);
    EXPECT_FALSE(a.state.pressedThisFrame(clock));

    // No key-up event is queued; with autoRelease set, an update that brings no new press lets the
    // key go.
    input.autoRelease = 1;
    input.update(clock);
    EXPECT_FALSE(input.isKeyPressed(149));

    // A button that was never used must not report a release, even against a clock that was never
    // set.
    ButtonState never;
    Stopwatch zero;
    EXPECT_FALSE(never.releasedThisFrame(zero));
    PointerEvent release;
    // Pointer type 4 ends up in mouse.buttons[2], as the checks below show. The press is a copy
    // that differs only in its state.
    release.type = 4;
    release.state.state = 0;
    PointerEvent press = release;
    press.state.state = 1;
    device->pointerQueue.append(press);
    input.update(clock);
    EXPECT_TRUE(device->mouse.buttons[2].pressedThisFrame(clock));
    // The release gets a later time than the press, so the two fall into different frames.
    clock.setElapsed(132);
    device->pointerQueue.append(release);
    input.update(clock);
    EXPECT_TRUE(device->mouse.buttons[2].releasedThisFrame(clock));

    ErrorLog log;
    EXPECT_FALSE(input.isKeyPressed(4242));
    EXPECT_TRUE(log.contains("GameInput isKeyPressed state for key code 4242 not found in table"));
}

TEST(InputDevices, TheGenericWindowDeviceCannotOpen) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(WindowDevice::CreateDevice(640, 480, "w", 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Generic WindowDevice::CreateDevice(width 640, height 480, name w, fullscreen 0)"),
              std::string::npos);
    // The window object outlives the failed opening: it keeps the requested size, has a null
    // device and answers false to update().
    GameWindow window(640, 480, "w", 0);
    EXPECT_EQ(window.device(), nullptr);
    EXPECT_EQ(window.width(), 640);
    EXPECT_FALSE(window.update());
}

// A loop whose answers the test chooses.
class ScriptedLoop : public GameLoop {
public:
    bool confirmQuit() override { return quitAnswer; }
    void update(Stopwatch&) override { ++updates; }
    void render(Stopwatch&) override { ++renders; }
    bool quitAnswer = true;
    int updates = 0;
    int renders = 0;
};

// A window device that opens; the generic one never does.
class OpenWindowDevice : public WindowDevice {
public:
    OpenWindowDevice() : WindowDevice(320, 200, "open", 0) {}
    bool update() override { return true; }
};

class GameCoreTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        savedFactory = SoundDevice::factory;
        // The lambda captures nothing, so the device and the failure flag live in function-local
        // statics that it can reach.
        SoundDevice::factory = [] { return static_cast<SoundDevice*>(captureDevice()); };
    }
    void TearDown() override {
        SoundDevice::factory = savedFactory;
        // Deleting null does nothing if no device was requested. Clearing the slot makes the next
        // request build a new device instead of returning the deleted one.
        delete captureSlot();
        captureSlot() = nullptr;
        GuiTest::TearDown();
    }
    static SoundDeviceCapture*& captureSlot() {
        static SoundDeviceCapture* device = nullptr;
        return device;
    }
    static SoundDeviceCapture* captureDevice() {
        if (!captureSlot()) {
            captureSlot() = new SoundDeviceCapture(false);
            // The flag is read just once, when the device is built, so a test has to set
            // failOpen() before the core asks for its sound device.
            captureSlot()->failOpen = failOpen();
        }
        return captureSlot();
    }
    static bool& failOpen() {
        static bool fail = false;
        return fail;
    }
    SoundDevice::Factory savedFactory = nullptr;
};

TEST_F(GameCoreTest, AFailedAudioQueueOnlyWarns) {
    failOpen() = true;
    LogCapture log({Log::Error, Log::Warning});
    GameCore core(nullptr, nullptr);
    EXPECT_TRUE(core.initialize());
    // The flag is static and would make the devices of later tests fail too.
    failOpen() = false;
    EXPECT_TRUE(log.contains("unable to open wave mapper device"));
    EXPECT_TRUE(log.contains("GameCore::initialize continuing without an open audio queue"));
    ASSERT_NE(core.soundServer(), nullptr);
    EXPECT_NE(core.pipeline(), nullptr);
    EXPECT_EQ(GameCore::current(), &core);
}

TEST_F(GameCoreTest, FontsComeFromTheFolderPrefixThenThePlainName) {
    GameCore core(nullptr, nullptr);
    ASSERT_TRUE(core.initialize());
    setProgramFolder(Str(brantel::test::programDir().toUtf8().constData()));
    auto* fonts = static_cast<FontManager*>(core.assetManager(FontManager::typeKey()));
    ASSERT_NE(fonts, nullptr);
    // The manager's folder holds no fonts, so the load succeeds only if the plain name is tried as
    // well, here under the program folder.
    fonts->setFolder("missing/");
    GameFont* font = core.loadFont("data/FontMaps/arial", 32, false, false, true);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(str(font->name()), "data/FontMaps/arial");
    GUIPopupMenu menu;
    EXPECT_EQ(menu.font(), font) << "the menu's font through the core";
    GUIContext context(nullptr);
    EXPECT_EQ(context.font(), font);
    // The program folder is global and would otherwise still point here in later tests.
    setProgramFolder("");

    ErrorLog log;
    // This core is never initialized, so it has no FontManager: loading returns null and logs the
    // reason.
    GameCore bare(nullptr, nullptr);
    EXPECT_EQ(bare.loadFont("data/FontMaps/arial", 32, false, false, true), nullptr);
    EXPECT_TRUE(log.contains("GameCore::loadFont Unable to load font data/FontMaps/arial 32 : FontManager is null"));
}

TEST_F(GameCoreTest, StepsPauseAndQuit) {
    GameWindow window(320, 200, "w", 0);
    ScriptedLoop loop;
    GameCore core(&window, &loop);
    std::vector<int> sleeps;
    // Sleeps are recorded instead of carried out, so the test can check their length without
    // waiting.
    core.sleep = [&sleeps](int microseconds) { sleeps.push_back(microseconds); };
    ASSERT_TRUE(core.initialize());
    EXPECT_TRUE(core.step());
    core.setState(GameCore::Paused);
    const int tick = core.clock().getLastTick();
    core.clock().setElapsed(tick);
    EXPECT_TRUE(core.step());
    EXPECT_EQ(core.clock().getLastTick(), tick) << "a paused core's clock stands still";
    // Pausing stops the clock but not the loop: update and render ran in both steps, and the two
    // steps together slept once, for 10000 microseconds.
    EXPECT_EQ(loop.updates, 2);
    EXPECT_EQ(loop.renders, 2);
    EXPECT_EQ(sleeps, std::vector<int>{10000});
    // A quit request is settled in the next step by confirmQuit(). A refusal puts the core back to
    // Running and step() returns true; consent makes it return false.
    core.setState(GameCore::QuitRequested);
    loop.quitAnswer = false;
    EXPECT_TRUE(core.step());
    EXPECT_EQ(core.state(), GameCore::Running);
    core.setState(GameCore::QuitRequested);
    loop.quitAnswer = true;
    EXPECT_FALSE(core.step());
    GameCore windowless(nullptr, &loop);
    EXPECT_FALSE(windowless.step());
}

TEST_F(GameCoreTest, MemoryIsSampledAtMostEveryTwoSeconds) {
    GameCore core(nullptr, nullptr);
    Stopwatch clock;
    // The process's first update samples at once; past it, only after 2000 ms of game time.
    clock.setElapsed(2001);
    core.update(clock);
    const int first = core.memorySamples();
    EXPECT_EQ(first, 1);
    EXPECT_GT(core.workingSet(), 0);
    EXPECT_GE(core.peakWorkingSet(), core.workingSet());
    EXPECT_GE(core.pageFaults(), 0);
    clock.setElapsed(3500);
    core.update(clock);
    // 4001 is exactly 2000 ms after the sample taken at 2001, which is not enough; 4002 is the
    // first time that is.
    clock.setElapsed(4001);
    core.update(clock);
    EXPECT_EQ(core.memorySamples(), first);
    clock.setElapsed(4002);
    core.update(clock);
    EXPECT_EQ(core.memorySamples(), first + 1);
    ErrorLog log;
    core.statusPath = "/nonexistent/status";
    // 2998 ms after the last sample another one is due, so the unreadable status path is really
    // tried.
    clock.setElapsed(7000);
    core.update(clock);
    EXPECT_TRUE(log.contains("GameCore update : process handle is null"));
}

TEST_F(GameCoreTest, GameMainReusesAnExistingDevice) {
    LogCapture log({Log::Debug});
    GameMain main;
    EXPECT_TRUE(main.create("graph", 640, 480));
    EXPECT_EQ(main.graphicsDevice(), device.get());
    EXPECT_TRUE(log.contains("using existing graphics device as default for GameMain \"graph\""));
    // The requested 640 holds until the first step, which replaces it with the size of the device
    // that was already current.
    EXPECT_EQ(main.core()->width(), 640);
    EXPECT_TRUE(main.step()) << "a window without a device only records its error";
    EXPECT_EQ(main.core()->width(), 800) << "the device's size reaches the core";
}

} // namespace

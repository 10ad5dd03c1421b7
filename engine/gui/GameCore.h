/*
 * Declares the four classes that connect an application with the engine. A GameMain holds the
 * window, graphics device, loop and core. The core is built from a window and a loop, so these two
 * must exist first. Per-frame calls carry a Stopwatch by reference from the core's side to the
 * loop's virtual methods, which an application overrides. The classes refer to each other through
 * raw pointers, many of them null at first, so callers have to check what the accessors return.
 */
#pragma once

#include "Str.h"
#include "TimeUnit.h"

#include <cstdint>
#include <functional>

namespace Vantorel {

// Pointers to these types are all this header needs, so it compiles without their headers. A
// source file that calls through one of them must include the full definition.
class AssetManager;
class AssetPipeline;
class GameFont;
class GameInput;
class GameLoop;
class GameWindow;
class MaterialManager;
class SoundDeamon;
class SoundServer;
class Texture;
class WindowDevice;

// The process-wide core of the engine: asset pipeline, audio, input, clocks and memory
// statistics, and the loading of fonts and textures that widgets use.
class GameCore {
public:
    // GameInput::update stores 3 through setState when the input device reports a close request.
    // The number 2 has no name here, so code that counts through the states must not assume a
    // gap-free range.
    enum State { Running = 0, Paused = 1, QuitRequested = 3 };

    GameCore(GameWindow* window, GameLoop* loop);
    // The core holds raw pointers to its subsystems; a copy would share them with the first core.
    GameCore(const GameCore&) = delete;
    GameCore& operator=(const GameCore&) = delete;
    virtual ~GameCore();

    virtual bool initialize();
    virtual void start();
    virtual void resize(int width, int height);
    virtual void update(Stopwatch& clock);
    virtual void render(Stopwatch& clock);
    virtual bool run();

    // Can be null: GameInput::update tests the result before it uses it, and other callers need
    // the same test.
    static GameCore* current();

    GameFont* loadFont(const Str& name, int size, bool invertLuminance, bool invertAlpha, bool mipmaps);
    static Texture* loadTexture(const Str& name);
    static Texture* loadTexture(const Str& name, bool deviceResident, bool unique, bool mipmaps, unsigned wrapMode,
                                bool linearFilter);
    AssetManager* assetManager(int key);
    MaterialManager* materialManager();
    GameInput* input() const { return inputValue; }
    Stopwatch& clock() { return gameClock; }
    // Stores any integer as it is, without checking it against State, and does nothing else; the
    // change takes effect only when something reads the state.
    void setState(int value) { stateValue = value; }
    int state() const { return stateValue; }
    bool step();

    const Str& errorText() const { return error; }
    // Why the sound output could not be opened; empty when it was (the core runs without one).
    const Str& audioErrorText() const { return audioError; }
    AssetPipeline* pipeline() const { return pipelineValue; }
    SoundDeamon* audioQueue() const { return audio; }
    SoundServer* soundServer() const { return server; }
    std::int64_t pageFaults() const { return faults; }
    std::int64_t peakWorkingSet() const { return peak; }
    std::int64_t workingSet() const { return working; }
    int memorySamples() const { return samples; }
    int width() const { return widthValue; }
    int height() const { return heightValue; }

    std::int32_t frameDelay = 0;
    std::int32_t pauseDelay = 10000;
    // Sleeps in microseconds; tests replace it.
    std::function<void(int)> sleep = [](int microseconds) { TimeUnit::sleep(microseconds); };
    // The file the memory counters are read from.
    Str statusPath = "/proc/self/status";

private:
    void sampleMemory(Stopwatch& clock);

    Str error;
    Str audioError;
    // This pointer, the loop and the process id have no default value, unlike their neighbours, so
    // a constructor has to set them.
    GameWindow* window;
    GameInput* inputValue = nullptr;
    GameLoop* loop;
    std::int32_t stateValue = 0;
    Str secondText;
    AssetPipeline* pipelineValue = nullptr;
    SoundDeamon* audio = nullptr;
    SoundServer* server = nullptr;
    Stopwatch gameClock;
    Stopwatch runClock;
    Stopwatch frameClock;
    Stopwatch lastSample;
    // The three counters start at -1, which no real count can be, so a negative value tells "not
    // read" apart from a true zero.
    std::int64_t faults = -1;
    std::int64_t peak = -1;
    std::int64_t working = -1;
    std::int32_t processId;
    int widthValue = 0;
    int heightValue = 0;
    float factor = 1.0f;
    int samples = 0;
};

// Carries the per-frame calls into an application object; this system has none.
class GameLoop {
public:
    // The application pointer is kept untyped and the defaulted destructor does not free it, so
    // its owner must keep it alive as long as the loop uses it.
    explicit GameLoop(void* application = nullptr) : applicationValue(application) {}
    virtual ~GameLoop() = default;

    virtual bool create();
    virtual bool initialize();
    virtual bool start();
    virtual void update(Stopwatch& clock);
    virtual void render(Stopwatch& clock);
    virtual Str errorText();
    virtual void resize(int width, int height);
    virtual bool confirmQuit();
    virtual void reserved() {}

protected:
    Str error;
    void* applicationValue;
};

// Wraps the window device the factory gives.
class GameWindow {
public:
    GameWindow(int width, int height, const Str& title, int fullscreen);
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
    virtual ~GameWindow();

    bool initialize();
    bool update();

    int width() const { return widthValue; }
    int height() const { return heightValue; }
    const Str& errorText() const { return error; }
    // Null until a device exists. The window device factory can also answer null, so test the
    // result.
    WindowDevice* device() const { return deviceValue; }

private:
    int widthValue;
    int heightValue;
    Str title;
    int fullscreen;
    WindowDevice* deviceValue = nullptr;
    Str error;
};

class GraphicsDevice;

// Ties window, graphics device, loop and core together, creating them on demand.
class GameMain {
public:
    static constexpr const char* defaultTitle = "Vantorel Engine 2026";

    explicit GameMain(GameLoop* loop = nullptr);
    GameMain(const GameMain&) = delete;
    GameMain& operator=(const GameMain&) = delete;
    virtual ~GameMain();

    virtual bool create();
    virtual bool create(const Str& title, bool fullscreen);
    // This overload and the next take the same three values in a different order. A derived class
    // that overrides one create hides the others, unless a using declaration brings them back.
    virtual bool create(const Str& title, int width, int height);
    virtual bool create(int width, int height, const Str& title);
    virtual bool start();
    virtual bool run();
    virtual bool step();
    virtual Str errorText();

    GameCore* core() const { return coreValue; }
    GameWindow* window() const { return windowValue; }
    GraphicsDevice* graphicsDevice() const { return device; }
    bool created() const { return createdFlag; }

private:
    bool finish(bool resizeCore);

    GameWindow* windowValue = nullptr;
    GraphicsDevice* device = nullptr;
    bool ownsDevice = false;
    GameCore* coreValue = nullptr;
    // The only pointer here without a default, since the constructor always receives a loop
    // argument, possibly null.
    GameLoop* loopValue;
    void* application = nullptr;
    Str error;
    bool createdFlag = false;
    int widthValue = 1280;
    int heightValue = 720;
};

} // namespace Vantorel

#include "GameCore.h"

#include "AnimationTrackManager.h"
#include "AssetPipeline.h"
#include "FontManager.h"
#include "GraphicsDevice.h"
#include "GraphicsDeviceOpenGL.h"
#include "InputDevice.h"
#include "Log.h"
#include "MaterialManager.h"
#include "ModelManager.h"
#include "ParticleManager.h"
#include "ShaderManager.h"
#include "SoundDevice.h"
#include "SoundServer.h"
#include "TextureManager.h"

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace Vantorel {

namespace {
GameCore* currentCore = nullptr;
// Set at start so that the first update samples at once.
bool sampleRequested = true;

template <class Manager> Manager* managerIn(AssetPipeline* pipeline) {
    return pipeline ? static_cast<Manager*>(pipeline->manager(Manager::typeKey())) : nullptr;
}
} // namespace

GameCore::GameCore(GameWindow* gameWindow, GameLoop* gameLoop)
    : window(gameWindow), loop(gameLoop), processId(int(getpid())) {
    currentCore = this;
    frameClock.start();
    if (window) {
        widthValue = window->width();
        heightValue = window->height();
    }
}

GameCore::~GameCore() {
    delete pipelineValue;
    delete inputValue;
    delete server;
    delete audio;
    if (currentCore == this)
        currentCore = nullptr;
}

GameCore* GameCore::current() {
    return currentCore;
}

bool GameCore::initialize() {
    Log::infof("GameCore::initialize\n");
    stateValue = Running;
    if (window)
        window->initialize();
    if (!inputValue)
        inputValue = new GameInput();
    inputValue->initialize();
    if (!pipelineValue) {
        pipelineValue = new AssetPipeline();
        pipelineValue->addManager(new MaterialManager());
        pipelineValue->addManager(new TextureManager());
        pipelineValue->addManager(new ShaderManager());
        pipelineValue->addManager(new ModelManager());
        pipelineValue->addManager(new FontManager());
        pipelineValue->addManager(new ParticleManager());
        pipelineValue->addManager(new AnimationTrackManager());
    }
    if (!audio) {
        audio = new SoundDeamon();
        if (!audio->open(48000, 2)) {
            error = audio->errorText();
            audioError = error;
            Log::deviceError(error);
            Log::warningf("GameCore::initialize continuing without an open audio queue\n");
        }
    }
    if (!server)
        server = new SoundServer(audio);
    if (!loop)
        return true;
    if (loop->create() && loop->initialize())
        return true;
    error = loop->errorText();
    return false;
}

GameFont* GameCore::loadFont(const Str& name, int size, bool invertLuminance, bool invertAlpha, bool mipmaps) {
    auto* fonts = managerIn<FontManager>(pipelineValue);
    if (!fonts) {
        error.format("GameCore::loadFont Unable to load font %s %d : FontManager is null\n", orEmpty(name), size);
        Log::error(error);
        return nullptr;
    }
    if (!fonts->folder().isEmpty())
        if (GameFont* font = fonts->load(fonts->folder() + name, size, invertLuminance, invertAlpha, mipmaps))
            return font;
    return fonts->load(name, size, invertLuminance, invertAlpha, mipmaps);
}

Texture* GameCore::loadTexture(const Str& name) {
    if (!currentCore) {
        Log::errorf("Unable to load texture %s : GameContext is null\n", orEmpty(name));
        return nullptr;
    }
    auto* textures = managerIn<TextureManager>(currentCore->pipelineValue);
    if (!textures) {
        Log::errorf("Unable to load texture %s : TextureManager is null\n", orEmpty(name));
        return nullptr;
    }
    return textures->load(name);
}

Texture* GameCore::loadTexture(const Str& name, bool deviceResident, bool unique, bool mipmaps, unsigned wrapMode,
                               bool linearFilter) {
    if (!currentCore) {
        Log::errorf("Unable to load texture %s : GameContext is null\n", orEmpty(name));
        return nullptr;
    }
    auto* textures = managerIn<TextureManager>(currentCore->pipelineValue);
    if (!textures) {
        Log::errorf("Unable to load texture %s : TextureManager is null\n", orEmpty(name));
        return nullptr;
    }
    return textures->load(name, deviceResident, unique, mipmaps, wrapMode, linearFilter);
}

AssetManager* GameCore::assetManager(int key) {
    return pipelineValue ? pipelineValue->manager(key) : nullptr;
}

MaterialManager* GameCore::materialManager() {
    return managerIn<MaterialManager>(pipelineValue);
}

void GameCore::start() {
    gameClock.start();
    if (loop)
        loop->start();
    gameClock.start();
}

void GameCore::resize(int width, int height) {
    widthValue = width;
    heightValue = height;
    if (loop)
        loop->resize(width, height);
}

void GameCore::sampleMemory(Stopwatch& clock) {
    std::FILE* status = std::fopen(orEmpty(statusPath), "r");
    if (!status) {
        Log::errorf("GameCore update : process handle is null\n");
        return;
    }
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        long long kilobytes = 0;
        if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1)
            peak = kilobytes * 1024;
        else if (std::sscanf(line, "VmRSS: %lld kB", &kilobytes) == 1)
            working = kilobytes * 1024;
    }
    std::fclose(status);
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        faults = std::int64_t(usage.ru_minflt) + std::int64_t(usage.ru_majflt);
    lastSample = clock;
    ++samples;
}

void GameCore::update(Stopwatch& clock) {
    if (inputValue)
        inputValue->update(clock);
    if (GraphicsDevice* device = GraphicsDevice::current())
        if (device->getWidth() != widthValue || device->getHeight() != heightValue)
            resize(device->getWidth(), device->getHeight());
    if (clock.getLastTick() - lastSample.getLastTick() > 2000 || sampleRequested)
        sampleMemory(clock);
    sampleRequested = false;
}

void GameCore::render(Stopwatch&) {}

bool GameCore::step() {
    frameClock.update();
    if (!window)
        return false;
    if (stateValue == Running)
        gameClock.update();
    update(gameClock);
    if (loop)
        loop->update(gameClock);
    if (stateValue == QuitRequested) {
        if (!loop || loop->confirmQuit())
            return false;
        stateValue = Running;
    }
    if (loop)
        loop->render(gameClock);
    render(gameClock);
    if (!window->update())
        error = window->errorText();
    if (frameDelay != 0)
        sleep(frameDelay);
    if (stateValue == Paused)
        sleep(pauseDelay);
    return true;
}

bool GameCore::run() {
    runClock.start();
    start();
    while (step()) {
    }
    return true;
}

bool GameLoop::create() {
    return true;
}

bool GameLoop::initialize() {
    return true;
}

bool GameLoop::start() {
    return true;
}

void GameLoop::update(Stopwatch&) {}

void GameLoop::render(Stopwatch&) {}

Str GameLoop::errorText() {
    return error;
}

void GameLoop::resize(int width, int height) {
    Log::infof("GameLoop::resize(%d, %d)\n", width, height);
}

bool GameLoop::confirmQuit() {
    return true;
}

GameWindow::GameWindow(int width, int height, const Str& titleText, int fullscreenMode)
    : widthValue(width), heightValue(height), title(titleText), fullscreen(fullscreenMode) {
    deviceValue = WindowDevice::CreateDevice(width, height, titleText, fullscreenMode);
    if (!deviceValue) {
        error = WindowDevice::lastError();
        return;
    }
    widthValue = deviceValue->width();
    heightValue = deviceValue->height();
    Log::infof("GameWindow %d %d %s\n", widthValue, heightValue, fullscreen ? "fullscreen" : "window");
}

GameWindow::~GameWindow() {
    delete deviceValue;
}

bool GameWindow::initialize() {
    return deviceValue && deviceValue->initialize();
}

bool GameWindow::update() {
    if (!deviceValue)
        return false;
    if (!deviceValue->update()) {
        error = WindowDevice::lastError();
        return false;
    }
    return true;
}

GameMain::GameMain(GameLoop* loop) : loopValue(loop) {}

GameMain::~GameMain() {
    delete coreValue;
    delete loopValue;
    if (ownsDevice) {
        if (GraphicsDevice::current() == device)
            GraphicsDevice::setCurrent(nullptr);
        delete device;
    }
    delete windowValue;
}

bool GameMain::finish(bool resizeCore) {
    if (!loopValue)
        loopValue = new GameLoop(application);
    if (!coreValue)
        coreValue = new GameCore(windowValue, loopValue);
    createdFlag = true;
    const bool initialised = coreValue->initialize();
    if (!initialised)
        error = coreValue->errorText();
    else if (resizeCore && windowValue)
        coreValue->resize(windowValue->width(), windowValue->height());
    return initialised;
}

bool GameMain::create() {
    if (!windowValue)
        windowValue = new GameWindow(widthValue, heightValue, defaultTitle, 0);
    if (!device) {
        device = createGraphicsDeviceOpenGL(widthValue, heightValue);
        ownsDevice = device != nullptr;
    }
    return finish(true);
}

bool GameMain::create(const Str& title, bool fullscreen) {
    if (!windowValue)
        windowValue = new GameWindow(widthValue, heightValue, title, fullscreen ? 1 : 0);
    widthValue = windowValue->width();
    heightValue = windowValue->height();
    if (!device) {
        device = createGraphicsDeviceOpenGL(widthValue, heightValue);
        ownsDevice = device != nullptr;
    }
    return finish(false);
}

bool GameMain::create(const Str& title, int width, int height) {
    widthValue = width;
    heightValue = height;
    if (!windowValue)
        windowValue = new GameWindow(width, height, title, 0);
    if (!device) {
        if (GraphicsDevice* existing = GraphicsDevice::current()) {
            Log::debugf("using existing graphics device as default for GameMain \"%s\"\n", orEmpty(title));
            device = existing;
        } else {
            device = createGraphicsDeviceOpenGL(width, height);
            ownsDevice = device != nullptr;
            if (device)
                device->setSize(width, height);
        }
    }
    return finish(true);
}

bool GameMain::create(int width, int height, const Str& title) {
    return create(title, width, height);
}

bool GameMain::start() {
    if (coreValue)
        coreValue->start();
    return true;
}

bool GameMain::run() {
    if (!createdFlag && !create())
        return false;
    return coreValue->run();
}

bool GameMain::step() {
    if (createdFlag) {
        if (device && (device->getWidth() != widthValue || device->getHeight() != heightValue)) {
            widthValue = device->getWidth();
            heightValue = device->getHeight();
            coreValue->resize(widthValue, heightValue);
        }
        return coreValue->step();
    }
    if (!create())
        return false;
    coreValue->resize(widthValue, heightValue);
    return coreValue->step();
}

Str GameMain::errorText() {
    return error;
}

} // namespace Vantorel

/*
 * Shows a video fitted into a widget, with a caption, frame counter, play button and draggable
 * knob on top. The constructor only stores the path; createPlayer builds the controls and the
 * codec, and the other methods check for null until then. advance chooses the frame, either one
 * after another while playing or from the core's clock in clock mode, and render draws it. The
 * controls are not children of the widget, so layout, drawing and hit tests are done by hand here.
 */
#include "GUIVideo.h"

#include "GUIButton.h"
#include "GUIFrame.h"
#include "GUILabel.h"
#include "GameCore.h"
#include "GameFont.h"
#include "GraphicsDevice.h"
#include "LibAVCodec.h"

#include <cmath>
#include <cstdio>

namespace Vantorel {

namespace {

const Color videoControlBorder(0.7725f, 0.635f, 1, 0.75f);

int clockNow() {
    GameCore* core = GameCore::current();
    return core ? core->clock().getLastTick() : 0;
}

} // namespace

GUIVideo::GUIVideo(const Str& path) : GUI("", 0), pathValue(path) {}

GUIVideo::~GUIVideo() {
    // focusChild may point at the knob, so it is cleared before the knob is destroyed and the base
    // destructor runs.
    focusChild = nullptr;
    track.reset();
    counter.reset();
    play.reset();
    knob.reset();
    caption.reset();
    codec.reset();
}

bool GUIVideo::createPlayer() {
    if (GameCore* core = GameCore::current())
        font = core->loadFont("data/FontMaps/arial", 32, false, false, true);

    track = std::make_unique<GUIFrame>();
    track->setColor(Color(0.3f, 0.3f, 0.3f, 0.5f));
    track->setBorderColor(Color(1, 1, 1, 0.75f));
    track->setBorderWidth(2);
    track->setSize(125, 25);
    track->setPosition(Vector3D{10, 10, 0});

    counter = std::make_unique<GUILabel>();
    counter->setText("1.f");
    counter->setFont(font);
    counter->setTextScale(0.75f);
    counter->setTextColor(Color(1, 1, 1, 1));
    counter->setSize(125, 25);
    counter->setBorderWidth(2);
    counter->setPosition(Vector3D{10, 10, 0});
    counter->setBorderColor(videoControlBorder);
    counter->update();

    play = std::make_unique<GUIButton>("Play", nullptr);
    play->setSize(125, 25);
    play->setPosition(Vector3D{10, 100, 0});
    play->setBorderColor(videoControlBorder);
    play->setText("Play");
    play->setTextColor(Color(1, 1, 1, 0.75f));
    play->setFont(font);
    play->setBorderWidth(2);
    play->update();

    knob = std::make_unique<GUIFrame>();
    knob->setPosition(Vector3D{150, 10, 0});
    knob->setSize(25, 25);
    knob->setBorderColor(Color(1, 1, 1, 0.75f));
    knob->setColor(Color(0, 0, 0, 0.75f));
    knob->setVisible(true);
    knob->setBorderWidth(3);
    knob->update();

    caption = std::make_unique<GUILabel>();
    caption->setText(pathValue);
    caption->setFont(font);
    caption->setTextScale(0.75f);
    caption->setTextColor(Color(1, 1, 1, 1));
    caption->setBorderWidth(2.25f);
    caption->setBorderColor(Color(0.5f, 0.5f, 0.5f, 0.75f));
    caption->update();

    codec = std::make_unique<LibAVCodec>(150);
    // Opens the path given to the constructor or to an open call made before the codec existed.
    if (!pathValue.isEmpty())
        codec->open(pathValue);
    caption->setText(codec->path());
    return true;
}

// Before createPlayer this just records the path. Afterwards it calls layout directly, because
// setSize returns early when the size has not changed.
bool GUIVideo::open(const Str& path) {
    pathValue = path;
    if (codec)
        codec->open(path);
    if (caption)
        caption->setText(path);
    // The picture's aspect is known only now.
    layout(size[0], size[1]);
    return true;
}

void GUIVideo::setClockMode(bool on, int firstFrame) {
    clockMode = on;
    startFrame = firstFrame;
    // No clock tick equals -1 in normal running, so needsRedraw reports true and the next render
    // advances to the right frame.
    lastClockTime = -1;
    lastTargetFrame = -1;
}

// Milliseconds per frame, rounded and at least 1: a rate of 30 gives 33. Without a codec or a
// known rate it is 40.
int GUIVideo::framePeriodMs() const {
    const float rate = codec ? codec->frameRate() : 0.0f;
    return rate > 0 ? std::max(1, int(std::lround(1000.0f / rate))) : 40;
}

void GUIVideo::setSize(float w, float h) {
    if (w == size[0] && h == size[1])
        return;
    std::printf(" ------ resize %d %d\n", int(w), int(h));
    layout(w, h);
    GUI::setSize(w, h);
}

// Places the controls and fits the picture for the size passed in, which setSize has not yet
// stored at that moment.
void GUIVideo::layout(float w, float h) {
    float b = 0;
    if (caption && caption->font())
        b = caption->font()->lineHeight() * caption->textScale();
    if (showControls && caption && counter && play && knob && track) {
        if (caption->font()) {
            caption->setPosition(Vector3D{15, h - b - 10, 0});
            caption->setSize(w - 30, b);
        }
        counter->setPosition(Vector3D{w - counter->width() - 15, 15, 0});
        counter->setSize(125, b);
        play->setPosition(Vector3D{15, 15, 0});
        play->setSize(125, b);
        knob->setPosition(Vector3D{w * 0.5f, 13, 0});
        knob->setSize(b + 4, b + 4);
        track->setPosition(Vector3D{play->width() + 30, 15, 0});
        // The 60 covers four gaps of 15. At a width of 800 with button and counter 125 wide, the
        // track runs from 155 to 645 and the counter starts at 660.
        track->setSize(w - counter->width() - play->width() - 60, b);
    }
    if (!codec || h <= 0)
        return;
    const float a = codec->aspectRatio();
    // A picture wider than the widget keeps the full width and is centred vertically. At 800 by
    // 600 an aspect of 16:9 gives a height of 450 and y from 75 to 525. The other branch keeps the
    // full height and centres horizontally.
    if (a > w / h) {
        const float pictureHeight = w / a;
        const float y0 = (h - pictureHeight) * 0.5f;
        codec->setPictureCorners(Vector3D{0, y0, 0}, Vector3D{w, y0 + pictureHeight, 0});
    } else {
        const float pictureWidth = a * h;
        const float x0 = (w - pictureWidth) * 0.5f;
        codec->setPictureCorners(Vector3D{x0, 0, 0}, Vector3D{x0 + pictureWidth, h, 0});
    }
}

void GUIVideo::advance() {
    if (!codec)
        return;
    if (clockMode) {
        const int t = clockNow();
        const float rate = codec->frameRate();
        // The clock value is used as milliseconds and is not offset by the moment clock mode
        // began. With startFrame 10, rate 25 and t = 2000 the target is 10 + 2000 / 40 = 60.
        const int target = rate > 0 ? int(std::trunc(startFrame + t / (1000.0f / rate))) : startFrame;
        const int current = codec->currentFrame();
        if (target != current) {
            // Up to 350 frames ahead are reached by the cache or by reading on in the loop below.
            // Backward or longer jumps try the cache and then seek, but only once per target, so a
            // frame that cannot be reached does not cause a seek on every call.
            if (target > current && target - current <= 350) {
                codec->getCachedFrame(target);
            } else if (target != lastTargetFrame && !codec->getCachedFrame(target) && codec->seekFrame(target)) {
                while (codec->currentFrame() < target && codec->readFrame()) {
                }
            }
            while (codec->currentFrame() < target && codec->readFrame()) {
            }
        }
        lastClockTime = t;
        lastTargetFrame = target;
        return;
    }
    // One call reads one frame, so the playing speed depends on how often advance is called.
    if (playing)
        codec->readFrame();
    const int current = codec->currentFrame();
    if (current != lastShownFrame && counter) {
        lastShownFrame = current;
        Str text;
        text.format("%d", current);
        counter->setText(text);
        // While the knob is held, its position comes from the drag and must not be overwritten
        // here.
        if (showControls && knob && track && focusChild != knob.get()) {
            const int n = codec->frameCount();
            const float fraction = n < 1 ? 0.0f : float(current) / float(n);
            // The knob's left edge travels the track's width less its own. Frame 50 of 200 on a
            // track of 490 with a knob of 30 lies 115 from the track's start.
            knob->x() = track->x() + fraction * (track->width() - knob->width());
        }
    }
}

bool GUIVideo::needsRedraw() {
    return clockMode && clockNow() != lastClockTime;
}

void GUIVideo::render() {
    if (clockMode && clockNow() != lastClockTime)
        advance();
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushMatrix();
    device->translate(positionValue);
    // The picture is drawn without blending; blending is turned on again for the translucent
    // controls, which are drawn after it so that they lie on top.
    device->disableBlend();
    if (codec)
        codec->render();
    device->disableTexture();
    device->enableBlend();
    // Testing track is enough for the others, since createPlayer makes all the controls together.
    if (showControls && track) {
        track->render();
        play->render();
        knob->render();
        counter->render();
        caption->render();
        GUI::render();
    }
    device->popMatrix();
}

void GUIVideo::mousePressed(GUIMouseInput& event) {
    if (!showControls || !knob || !play)
        return;
    std::printf("GUIVideo::mousePressed %f %f\n", double(event.x), double(event.y));
    // contains is given coordinates relative to the control, hence the subtraction.
    if (knob->contains(event.x - knob->x(), event.y - knob->y())) {
        // The knob is no child, so setFocus (children only) cannot take it.
        focusChild = knob.get();
    } else if (play->contains(event.x - play->x(), event.y - play->y())) {
        playing = !playing;
        play->setText(playing ? "play" : "pause");
    }
}

void GUIVideo::mouseMovement(GUIMouseInput& event) {
    if (!showControls || !knob || !track || !codec)
        return;
    std::printf("GUIVideo::mouseMovement %f %f\n", double(event.x), double(event.y));
    if (!focusChild || event.deltaX == 0)
        return;
    knob->x() += event.deltaX;
    const float lo = track->x();
    const float hi = track->x() + track->width() - knob->width();
    if (knob->x() < lo)
        knob->x() = lo;
    else if (knob->x() > hi)
        knob->x() = hi;
    // Inverse of the placement in advance. With lo = 155 and hi = 615 a knob at 385 gives 0.5,
    // which is frame 100 of 200. A track no wider than the knob gives 0 instead of a division by
    // zero.
    const float t = hi == lo ? 0.0f : (knob->x() - lo) / (hi - lo);
    const int frame = int(std::trunc(codec->frameCount() * t));
    Str text;
    text.format("fr = %d", frame);
    counter->setText(text);
    codec->seekFrame(frame);
    // While paused advance reads nothing, so the frame sought has to be read here.
    codec->readFrame();
}

} // namespace Vantorel

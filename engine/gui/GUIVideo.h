#pragma once

#include "GUI.h"

#include <memory>

namespace Vantorel {

class GameFont;
class GUIButton;
class GUIFrame;
class GUILabel;
class LibAVCodec;

// Plays a video file in the engine surface: the picture letterboxed into the widget and,
// with the controls shown, a caption, a play button, a frame counter and a seek knob. The
// widget decodes one frame per advance while playing; the host steps it.
class GUIVideo : public GUI {
public:
    explicit GUIVideo(const Str& path);
    ~GUIVideo() override;

    void setShowControls(bool on) { showControls = on; }
    bool controlsShown() const { return showControls; }
    bool createPlayer();
    bool open(const Str& path);

    void setSize(float width, float height) override;
    void render() override;
    bool needsRedraw() override;
    void advance() override;
    void mousePressed(GUIMouseInput& event) override;
    void mouseMovement(GUIMouseInput& event) override;

    // Clock mode follows the game core's clock from the start frame instead of one frame per
    // advance.
    void setClockMode(bool on, int firstFrame = 0);
    bool isPlaying() const { return playing; }
    // Milliseconds between two frames at the video's rate; what a driver waits between advances.
    int framePeriodMs() const;

    LibAVCodec* decoder() const { return codec.get(); }
    GUILabel* nameLabel() const { return caption.get(); }
    GUIButton* playButton() const { return play.get(); }
    GUILabel* timeLabel() const { return counter.get(); }
    GUIFrame* controlFrame() const { return track.get(); }
    GUIFrame* progressKnob() const { return knob.get(); }

private:
    void layout(float w, float h);

    Str pathValue;
    std::unique_ptr<GUILabel> caption;
    std::unique_ptr<GUIButton> play;
    std::unique_ptr<GUILabel> counter;
    std::unique_ptr<GUIFrame> track;
    std::unique_ptr<GUIFrame> knob;
    std::unique_ptr<LibAVCodec> codec;
    GameFont* font = nullptr;
    bool playing = true;
    bool showControls = false;
    int lastShownFrame = -1;
    bool clockMode = false;
    int lastClockTime = -1;
    int lastTargetFrame = -1;
    int startFrame = 0;
};

} // namespace Vantorel

#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class GLWidget;
class QTemporaryFile;

namespace Vantorel {
class FileData;
class GUI;
class GUIVideo;
class SceneGraph;
class Texture;
} // namespace Vantorel

namespace brantel::explorer {

// The engine view of one media file in a host widget: an image, an OBJ model in the default
// scene, or a video. It owns what it shows, and a new file replaces the previous view. A
// playing video is stepped once per frame period by a timer of its own; the host only paints.
// A child of its host; GUI thread only.
class EnginePreview : public QObject {
    Q_OBJECT
public:
    explicit EnginePreview(GLWidget* host);
    // The host's preview, made on first use.
    static EnginePreview* of(GLWidget* host);
    ~EnginePreview() override;

    // By the name's suffix: "tga", "jpg", "png" image, "obj" model, "mp4" video; anything else
    // keeps the previous view. sizeVideo sizes the video to the host before opening it. Returns
    // whether a new view is shown.
    bool show(const Vantorel::FileData& file, bool sizeVideo);

    Vantorel::GUI* view() const { return gui.get(); }
    bool videoDriven() const { return driver.isActive(); }
    bool hasPending() const { return pending.has_value(); }

private:
    // A file that came before the host had a context, shown after its first frame.
    struct Pending {
        QByteArray bytes;
        QByteArray name;
        bool sizeVideo = false;
    };
    void showPending();
    bool showImage(Vantorel::FileData& file);
    bool showModel(Vantorel::FileData& file);
    bool showVideo(Vantorel::FileData& file, bool sizeVideo);
    void makeCurrent();
    // Takes the shown view out of the host and frees it with what it drew.
    void clear();
    void step();

    GLWidget* host;
    std::unique_ptr<Vantorel::GUI> gui;
    std::unique_ptr<Vantorel::SceneGraph> scene;
    std::unique_ptr<Vantorel::Texture> texture;
    std::unique_ptr<QTemporaryFile> videoFile;
    std::optional<Pending> pending;
    Vantorel::GUIVideo* video = nullptr;
    QTimer driver;
};

} // namespace brantel::explorer

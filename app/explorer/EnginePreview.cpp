/*
 * Shows an image, model or video in a host widget by building an engine view for it and lending
 * that view to the host. A file that arrives before the host has its context is copied into
 * pending and shown after a later frame swap. The loaders read or copy the file first and call
 * clear only when that worked, so a bad file leaves the previous view in place. The engine context
 * must be current while views are built, stepped or freed, which makeCurrent sees to.
 */
#include "EnginePreview.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

#include "FileData.h"
#include "GLWidget.h"
#include "GUIButton.h"
#include "GUIContext.h"
#include "GUISceneView.h"
#include "GUIVideo.h"
#include "Log.h"
#include "Material.h"
#include "ObjModel.h"
#include "RevisionGraph.h"
#include "SceneGraph.h"
#include "SceneModel.h"
#include "Str.h"
#include "Texture.h"
#include "TextureData.h"
#include "TextureLoader.h"

using Vantorel::Log;

namespace brantel::explorer {

EnginePreview::EnginePreview(GLWidget* host) : QObject(host), host(host)
{
    // A coarse timer may drift by some percent, which would show in video playback.
    driver.setTimerType(Qt::PreciseTimer);
    connect(&driver, &QTimer::timeout, this, [this] { step(); });
    connect(host, &GLWidget::frameSwapped, this, [this] { showPending(); });
}

EnginePreview* EnginePreview::of(GLWidget* host)
{
    // Restricted to direct children, so that the preview of another host nested inside this one is
    // not taken for its own.
    auto* preview = host->findChild<EnginePreview*>(QString(), Qt::FindDirectChildrenOnly);
    return preview ? preview : new EnginePreview(host);
}

// Runs inside the host's destruction: the host is no widget to call any more, so only what
// this preview owns is freed.
EnginePreview::~EnginePreview()
{
    driver.stop();
    video = nullptr;
    // The view goes first, as it holds plain pointers to the scene or texture freed after it.
    gui.reset();
    scene.reset();
    texture.reset();
}

void EnginePreview::makeCurrent()
{
    if (host->isValid())
        host->makeCurrent();
    // Set even while the host has no context yet; the engine itself is started only once there is
    // one.
    Vantorel::GUIContext::setCurrent(host->guiContext());
    if (host->isValid())
        graph::ensureEngine();
}

void EnginePreview::clear()
{
    // The order matters: no step may run during the teardown, the host must let go of the view
    // before it is freed, and the view goes before the scene or texture it points to. The
    // temporary file comes last, after the player that opened it.
    driver.stop();
    makeCurrent();
    host->setGUI(nullptr);
    video = nullptr;
    gui.reset();
    scene.reset();
    texture.reset();
    videoFile.reset();
}

bool EnginePreview::show(const Vantorel::FileData& file, bool sizeVideo)
{
    const Vantorel::Str fileName = file.getFileName();
    const char* name = fileName.c_str();
    const QString suffix = QFileInfo(QString::fromUtf8(name ? name : "")).suffix().toLower();
    // Hides the member of the same name within this function.
    const bool video = suffix == QLatin1String("mp4");
    const bool image = suffix == QLatin1String("tga") || suffix == QLatin1String("jpg") || suffix == QLatin1String("png");
    const bool model = suffix == QLatin1String("obj");
    bool shown = false;
    if (video || image || model) {
        // The blob window's preview (which leaves the video unsized) names videos too.
        if (image || model || !sizeVideo)
            std::printf(video ? " show mp4\n" : image ? " show image\n" : " show obj\n");
        if (!host->isValid()) {
            // The engine needs the host's context, which exists from its first paint on.
            pending = Pending{QByteArray(file.getData(), file.getSize()), QByteArray(name ? name : ""), sizeVideo};
        } else {
            // A file may still be waiting if the context exists but no frame has been swapped.
            // Dropped here, it cannot replace this newer one later.
            pending.reset();
            // The view reads the bytes without owning them; the caller keeps them for the call.
            Vantorel::FileData bytes(file.getFileName(), file.getSize(), file.getData(), false);
            shown = video ? showVideo(bytes, sizeVideo) : image ? showImage(bytes) : showModel(bytes);
        }
        // Needed for a waiting file too: a hidden host would not paint and so would never get its
        // context.
        host->show();
    }
    host->update();
    return shown;
}

void EnginePreview::showPending()
{
    if (!pending || !host->isValid())
        return;
    Pending file = std::move(*pending);
    // Moving the value out leaves the optional engaged, so it is reset by hand; otherwise the next
    // frame would show an emptied file.
    pending.reset();
    // Reads the bytes held by the local file, which therefore has to live until the view is built.
    Vantorel::FileData bytes(file.name.constData(), int(file.bytes.size()), file.bytes.data(), false);
    const QString suffix = QFileInfo(QString::fromUtf8(file.name)).suffix().toLower();
    if (suffix == QLatin1String("mp4"))
        showVideo(bytes, file.sizeVideo);
    else if (suffix == QLatin1String("obj"))
        showModel(bytes);
    else
        showImage(bytes);
    host->update();
}

bool EnginePreview::showImage(Vantorel::FileData& file)
{
    makeCurrent();
    std::unique_ptr<Vantorel::TextureLoader> loader(Vantorel::TextureLoader::create(file.getFileName()));
    if (!loader) {
        Log::errorf("Unable to create image loader for file %s\n", Vantorel::orEmpty(file.getFileName()));
        return false;
    }
    std::unique_ptr<Vantorel::TextureData> data(loader->decode(file));
    if (!data) {
        // The previous view stays.
        std::printf(" failed to load texdata\n");
        return false;
    }
    std::printf(" texdata loaded\n");
    // Runs only after decoding has succeeded, and before the new texture is stored, since it would
    // free that one too.
    clear();
    // The texture owns its pixel data.
    texture = std::make_unique<Vantorel::Texture>(data.release(), false);
    auto image = std::make_unique<Vantorel::GUIImage>();
    image->setTexture(texture.get());
    image->setColor(Vantorel::Color(1, 1, 1, 1));
    image->setHighlightColor(Vantorel::Color(1, 1, 1, 1));
    gui = std::move(image);
    host->setGUI(gui.get());
    return true;
}

bool EnginePreview::showModel(Vantorel::FileData& file)
{
    makeCurrent();
    auto model = std::make_unique<Vantorel::ObjModel>(file.getFileName());
    model->setUseMaterialManager(false);
    model->setLoadMaterials(false);
    if (!model->readOBJ(file)) {
        Log::errorf("Unable to read OBJ model %s: %s\n", Vantorel::orEmpty(file.getFileName()),
                    Vantorel::orEmpty(model->errorText()));
        return false;
    }
    clear();
    // Without its material files a model would draw black: a grey surface shows its shape.
    model->setMaterial(new Vantorel::Material("preview"), true);
    model->setAmbient(Vantorel::Color(1, 1, 1, 1));
    model->setDiffuse(Vantorel::Color(0.8f, 0.8f, 0.8f, 1));
    model->createBuffers();
    scene.reset(Vantorel::createDefaultScene());
    // The plain pointer is kept because release empties model, while the scene and the SceneModel
    // both still need it.
    Vantorel::ObjModel* held = model.release();
    scene->adopt(held);
    new Vantorel::SceneModel(file.getFileName(), scene.get(), held, false);
    std::unique_ptr<Vantorel::GUISceneView> view(graph::plainSceneView(scene.get()));
    view->setUseFrameBuffer(false);
    gui = std::move(view);
    host->setGUI(gui.get());
    return true;
}

bool EnginePreview::showVideo(Vantorel::FileData& file, bool sizeVideo)
{
    // The player opens its file by path, so the bytes held in memory go to a file of ours.
    auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/brantel-preview-XXXXXX.mp4"));
    // The flush is part of the check: the player opens the file by its path and would miss bytes
    // still in the buffer. A short write counts as failure, and the temporary file is then removed
    // with copy.
    if (!copy->open() || copy->write(file.getData(), file.getSize()) != file.getSize() || !copy->flush()) {
        Log::errorf("Unable to write the video %s for its preview: %s\n", Vantorel::orEmpty(file.getFileName()),
                    copy->errorString().toUtf8().constData());
        return false;
    }
    clear();
    videoFile = std::move(copy);
    const QByteArray path = videoFile->fileName().toUtf8();
    auto player = std::make_unique<Vantorel::GUIVideo>(path.constData());
    player->setShowControls(true);
    player->createPlayer();
    if (sizeVideo)
        player->setSize(float(host->width()), float(host->height()));
    if (!player->open(path.constData()))
        Log::errorf("Unable to open the video %s\n", Vantorel::orEmpty(file.getFileName()));
    player->advance();
    // Taken before the move, which empties player. It points into gui and is set to null wherever
    // gui is freed.
    video = player.get();
    gui = std::move(player);
    host->setGUI(gui.get());
    // An interval of 0 would fire on each pass of the event loop, so the least is 1 ms. A period
    // of 40 ms gives 25 steps a second.
    driver.start(std::max(1, video->framePeriodMs()));
    return true;
}

void EnginePreview::step()
{
    // The timer keeps running while the video is paused, so playback resumes at the next tick
    // without being started again.
    if (!video || !video->isPlaying())
        return;
    makeCurrent();
    video->advance();
    host->update();
}

} // namespace brantel::explorer

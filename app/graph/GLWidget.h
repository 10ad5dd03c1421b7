#pragma once

#include <QImage>
#include <QMetaObject>
#include <QPoint>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "GUIContext.h"
#include "GUIInput.h"
#include "MultisampleFrame.h"

class QAction;
class QMenu;
class QMimeData;
class QOffscreenSurface;
class QOpenGLContext;
class QScreen;

namespace Vantorel {
class GUI;
class GameFont;
} // namespace Vantorel

// The Qt widget in which the engine's widget toolkit runs: it owns one GUIContext, shows one
// engine GUI (borrowed), turns Qt input into engine events (device pixels, origin bottom-left,
// y up) and paints through the engine's current graphics device. The engine's current context,
// device and pixel ratio are process-wide, so every entry into the engine first makes this
// widget's GL context and GUIContext current. GUI thread only.
// The engine draws into a frame buffer of the widget's own, off the screen, and the widget shows
// the frame as an image, as any other widget paints: a QOpenGLWidget would make Qt compose its
// whole window with OpenGL on every repaint of anything in it, which under a software renderer
// costs 40-170 ms a time at full screen. The OpenGL widget's interface is kept (format, context,
// frame buffer, grab, the three GL steps); a repaint that Qt asks for by itself (an expose, a
// menu closed over the pane) shows the last frame again, and update() asks for a new one.
class GLWidget : public QWidget {
    Q_OBJECT
public:
    explicit GLWidget(QWidget* parent = nullptr, GLWidget* shareWidget = nullptr);
    ~GLWidget() override;

    // As QOpenGLWidget's: the format asked for, or the context's once made; the context (made on
    // the first show, frame or grab, sharing the application's objects); its frame buffer; a new
    // frame drawn now and returned.
    QSurfaceFormat format() const;
    void setFormat(const QSurfaceFormat& format);
    bool isValid() const;
    void makeCurrent();
    void doneCurrent();
    QOpenGLContext* glContext() const { return openGL.get(); }
    unsigned defaultFramebufferObject() const { return frameBuffer; }
    QImage grabFramebuffer();

    // The format the widget draws with. Its samples are the widget's own multisampled frame's
    // (MultisampleFrame); Qt's frame buffer for the widget stays single-sampled.
    void setDrawingFormat(const QSurfaceFormat& format);
    QSurfaceFormat drawingFormat() const;
    // Whether frames are drawn into the multisampled frame (they are by default). A screen with
    // nothing to smooth, text and fills along the axes, does without: a software renderer spends
    // more on the samples than on the rest of such a frame.
    void setMultisampled(bool on);
    bool isMultisampled() const { return multisampling; }

    void setGUI(Vantorel::GUI* gui);
    Vantorel::GUI* getGUI() const { return gui; }
    Vantorel::GUIContext* guiContext() { return &context; }
    void setBackgroundColor(float red, float green, float blue, float alpha);
    const float* backgroundColor() const { return background; }
    void setSizeHint(int width, int height);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    virtual bool needsRedraw();

    void setMouseWrap(bool on) { mouseWrap = on; }
    void setRepeatEnabled(bool on) { repeatEnabled = on; }
    void setRepeatInterval(int milliseconds) { repeatInterval = milliseconds; }
    void setRepaintOnHover(bool on) { repaintOnHover = on; }
    const Vantorel::GUIMouseInput& lastPress() const { return pressInput; }
    QPointF wrapTravel() const { return QPointF(wrapOffset[0], wrapOffset[1]); }

    // Wheel steps of one event: 6 per notch, a pixel delta / 24, clamped to [-6, 6].
    static float wheelSteps(const QPoint& angleDelta, const QPoint& pixelDelta);
    // The engine key code of a Qt key event.
    static int engineKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey);
    // Runs a context menu and returns the chosen action (null: none); tests replace it.
    static std::function<QAction*(QMenu& menu, const QPoint& globalPosition)> runMenu;

signals:
    // The widget's OpenGL context is made and current: its first show, frame or grab.
    void contextMade();
    // A new frame was drawn (and shown with the next paint).
    void frameSwapped();
    // The context is made, initialised and sized: frames can be drawn (after contextMade).
    void contextReady();
    void dropData(const QMimeData* data);
    void loadLevel();
    void switchLevel();

public slots:
    // The engine's picture changed: a new frame is drawn with the next paint. Hides QWidget's,
    // whose repaint would show the last frame.
    void update();
    void mouseRepeat();
    void playUpdate();
    void onScreenChanged(QScreen* newScreen);
    void onDpiScaleChanged();
    void adjustRenderingScale(double scaleFactor);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    virtual void initializeGL();
    virtual void resizeGL(int w, int h);
    virtual void paintGL();

private:
    // The context, its surface and the frame buffer at the widget's size; false without OpenGL.
    bool makeContext();
    QSize frameSize() const;
    void sizeFrameBuffer(QSize size);
    void releaseFrameBuffer();
    // Draws a frame with the engine and reads it back into `frame`.
    bool drawFrame();
    float refreshPixelRatio();
    void makeEngineCurrent();
    void setEngineContext();
    // The widget point in engine coordinates, and made local to the shown GUI.
    QPointF engineCoordinates(const QPointF& point) const;
    QPointF localToGUI(const QPointF& engine) const;
    void wrapMouse(float factor, QPointF& engine, float& dx, float& dy);
    // F1 to F3 act on the window, press and release alike.
    void windowKey(int code);
    void connectScreen();

    Vantorel::GUIContext context{nullptr};
    Vantorel::GUI* gui = nullptr;
    float background[4] = {0, 0, 0, 1};
    Vantorel::GameFont* font = nullptr;
    Vantorel::GUIMouseInput pressInput;
    float wrapOffset[2] = {0, 0};
    bool mouseWrap = true;
    QPoint lastEventPos;
    QPoint lastCursorPos;
    QPoint wrapCursorPos;
    QTimer* repeatTimer = nullptr;
    bool repeatEnabled = false;
    int repeatInterval = 40;
    bool repaintOnHover = true;
    int preferredSize[2] = {2048, 2048};
    float pixelRatio = 1.0f;
    QMetaObject::Connection screenConnection;
    int drawSamples = 0;
    bool multisampling = true;
    MultisampleFrame multisample;
    QSurfaceFormat requestedFormat;
    std::unique_ptr<QOpenGLContext> openGL;
    std::unique_ptr<QOffscreenSurface> surface;
    bool contextFailed = false;
    unsigned frameBuffer = 0;
    unsigned colourBuffer = 0;
    unsigned depthBuffer = 0;
    QSize bufferSize;
    QImage frame;
    bool frameWanted = true;
};

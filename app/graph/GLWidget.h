#pragma once

#include <QMetaObject>
#include <QOpenGLWidget>
#include <QPoint>
#include <QTimer>

#include <functional>

#include "GUIContext.h"
#include "GUIInput.h"
#include "MultisampleFrame.h"

class QAction;
class QMenu;
class QMimeData;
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
class GLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit GLWidget(QWidget* parent = nullptr, GLWidget* shareWidget = nullptr);
    ~GLWidget() override;

    // The format the widget draws with. Its samples are the widget's own multisampled frame's
    // (MultisampleFrame); Qt's frame buffer for the widget stays single-sampled.
    void setDrawingFormat(const QSurfaceFormat& format);
    QSurfaceFormat drawingFormat() const;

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
    // Qt has made the widget's OpenGL context and it is current: the first show in a window.
    void contextMade();
    void dropData(const QMimeData* data);
    void loadLevel();
    void switchLevel();

public slots:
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
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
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
    MultisampleFrame multisample;
    QMetaObject::Connection contextEnd;
};

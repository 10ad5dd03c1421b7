/*
 * Hosts an engine GUI in a plain Qt widget: OpenGL draws each frame off screen, the pixels are
 * read back into an image, and QPainter shows it. makeContext creates the context on the first
 * show or frame, then initialises and sizes the engine. Later, drawFrame fits the frame buffer,
 * calls paintGL and fills the image, which repaints reuse until update() or a new size asks for
 * another. Input handlers turn Qt's logical, top-down coordinates into device pixels counted from
 * the bottom. The engine's current context is global, so it has to be set to this widget's before
 * the engine is used.
 */
#include "GLWidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "GUI.h"
#include "GUIContext.h"
#include "GUIPopupMenu.h"
#include "GameCore.h"
#include "GraphicsDevice.h"
#include "GraphicsDeviceOpenGL.h"
#include "KeyboardDevice.h"
#include "Log.h"
#include "OpenGLWidgetFormat.h"
#include "Trace.h"

using Vantorel::GUI;
using Vantorel::GUIContext;
using Vantorel::GUIKeyInput;
using Vantorel::GUIMouseInput;
using Vantorel::Log;
using Vantorel::TraceLevel;
using Vantorel::tracef;

// Replaceable, so that an entry can be picked without opening a menu. It has to return one of the
// menu's actions, or null for no choice; the default blocks until the menu closes.
std::function<QAction*(QMenu&, const QPoint&)> GLWidget::runMenu = [](QMenu& menu, const QPoint& position) {
    return menu.exec(position);
};

namespace {

GUIMouseInput mouseInput(int code, float x, float y, float dx, float dy, float wheel = 0)
{
    return GUIMouseInput(code, x, y, dx, dy, 0, wheel, 0);
}

// Any button outside these three becomes 0. Codes 4 and 5 are used for the wheel, see wheelEvent.
int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 3;
    case Qt::MiddleButton:
        return 2;
    default:
        return 0;
    }
}

Vantorel::TimeUnit nowTime()
{
    Vantorel::TimeUnit time;
    time.setNow();
    return time;
}

// The codes engineKeyCode gives for the left and right Ctrl and Alt keys. Shift, 70 and 71, is not
// among them, so its press still reaches the GUI.
bool isModifierCode(int code)
{
    return code == 72 || code == 73 || code == 78 || code == 79;
}

} // namespace

// The sample count is taken from shareWidget separately, because its format() does not carry it. A
// widget often has no window handle yet at this point, so showEvent calls connectScreen again.
GLWidget::GLWidget(QWidget* parent, GLWidget* shareWidget) : QWidget(parent)
{
    if (shareWidget) {
        setFormat(shareWidget->format());
        drawSamples = shareWidget->drawSamples;
    } else {
        setDrawingFormat(brantel::openGLWidgetFormat());
    }
    // Every paint covers the widget with the frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    refreshPixelRatio();
    GUI::setPixelRatio(pixelRatio);
    Log::debugf("GLWidget() : devicePixelRatio %f\n", double(pixelRatio));
    tracef(TraceLevel::Events, "GLWidget() : devicePixelRatio %f\n", double(pixelRatio));
    repeatTimer = new QTimer(this);
    connect(repeatTimer, SIGNAL(timeout()), this, SLOT(mouseRepeat()));
    connectScreen();
}

// GL objects can be deleted only while their context is current, so the buffers go before the
// context is released. The global GUI context is cleared only if it is this widget's, as the
// pointer would otherwise outlive the object; another widget's is left alone.
GLWidget::~GLWidget()
{
    if (isValid()) {
        makeCurrent();
        multisample.release(openGL.get());
        releaseFrameBuffer();
        openGL->doneCurrent();
    }
    if (GUIContext::current() == &context)
        GUIContext::setCurrent(nullptr);
}

// Splits the format: the sample count is kept for paintGL's multisampled buffer, the rest goes to
// the context. A request for 4 leaves drawSamples at 4 and the context at -1, Qt's "not set"; an
// unset count becomes 0. drawingFormat joins the two again.
void GLWidget::setDrawingFormat(const QSurfaceFormat& format)
{
    drawSamples = std::max(format.samples(), 0);
    QSurfaceFormat singleSampled = format;
    singleSampled.setSamples(-1);
    setFormat(singleSampled);
}

QSurfaceFormat GLWidget::drawingFormat() const
{
    QSurfaceFormat drawing = format();
    drawing.setSamples(drawSamples > 0 ? drawSamples : -1);
    return drawing;
}

// Marks the frame as outdated but schedules no repaint itself; the change shows at the next paint.
void GLWidget::setMultisampled(bool on)
{
    if (on != multisampling)
        frameWanted = true;
    multisampling = on;
}

// Once the context exists this is the format really obtained, which may differ from the one
// requested.
QSurfaceFormat GLWidget::format() const
{
    return openGL ? openGL->format() : requestedFormat;
}

void GLWidget::setFormat(const QSurfaceFormat& format)
{
    // As for an OpenGL widget: only before the context is made.
    if (!openGL)
        requestedFormat = format;
}

bool GLWidget::isValid() const
{
    return openGL && surface;
}

// Binds the widget's own frame buffer as well, since that is the one drawFrame reads. Does nothing
// without a context.
void GLWidget::makeCurrent()
{
    if (!isValid())
        return;
    openGL->makeCurrent(surface.get());
    if (frameBuffer)
        openGL->extraFunctions()->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
}

void GLWidget::doneCurrent()
{
    if (isValid())
        openGL->doneCurrent();
}

// Device pixels, rounded to the nearest and never below 1, so the buffers always get a real size:
// 101 x 51 at a ratio of 1.5 gives 152 x 77.
QSize GLWidget::frameSize() const
{
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    return QSize(std::max(1, int(std::lround(width() * ratio))), std::max(1, int(std::lround(height() * ratio))));
}

// Creates the context once. A failure is remembered, so later paints return at once instead of
// trying and warning again.
bool GLWidget::makeContext()
{
    if (isValid())
        return true;
    if (contextFailed)
        return false;
    // Shared with the application's context, as every OpenGL widget's is: the engine's textures,
    // fonts and buffers serve every host widget.
    auto made = std::make_unique<QOpenGLContext>();
    made->setFormat(requestedFormat);
    if (QOpenGLContext* shared = QOpenGLContext::globalShareContext())
        made->setShareContext(shared);
    auto offscreen = std::make_unique<QOffscreenSurface>();
    if (made->create()) {
        // The surface has to match the format the context really got, so it is created after it.
        offscreen->setFormat(made->format());
        offscreen->create();
    }
    if (!made->isValid() || !offscreen->isValid() || !made->makeCurrent(offscreen.get())) {
        contextFailed = true;
        Log::warning("GLWidget: no OpenGL context; the engine does not draw here\n");
        return false;
    }
    // From here on isValid() holds, which the steps below need: sizeFrameBuffer works through
    // openGL, and makeCurrent does nothing before.
    openGL = std::move(made);
    surface = std::move(offscreen);
    sizeFrameBuffer(frameSize());
    // As an OpenGL widget does: initialised, then sized, before its first frame.
    initializeGL();
    // initializeGL emits contextMade, and a slot may have made another context or frame buffer
    // current.
    makeCurrent();
    resizeGL(width(), height());
    emit contextReady();
    return true;
}

// Needs the context current. Nothing is resized in place: a new size deletes and rebuilds all
// three objects and leaves the new frame buffer bound.
void GLWidget::sizeFrameBuffer(QSize size)
{
    if (size == bufferSize && frameBuffer)
        return;
    QOpenGLExtraFunctions* gl = openGL->extraFunctions();
    releaseFrameBuffer();
    gl->glGenFramebuffers(1, &frameBuffer);
    gl->glGenRenderbuffers(1, &colourBuffer);
    gl->glGenRenderbuffers(1, &depthBuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    // No alpha channel: translucent fills leave the alpha below 1, and the frame is shown as drawn.
    gl->glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, size.width(), size.height());
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.width(), size.height());
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::errorf("GLWidget: frame buffer of %d x %d is not complete\n", size.width(), size.height());
    bufferSize = size;
}

// Needs the context current for the deletes. Zeroing the names and the size makes the next
// sizeFrameBuffer build anew and keeps a second call from deleting twice.
void GLWidget::releaseFrameBuffer()
{
    if (!openGL)
        return;
    QOpenGLExtraFunctions* gl = openGL->extraFunctions();
    if (frameBuffer)
        gl->glDeleteFramebuffers(1, &frameBuffer);
    if (colourBuffer)
        gl->glDeleteRenderbuffers(1, &colourBuffer);
    if (depthBuffer)
        gl->glDeleteRenderbuffers(1, &depthBuffer);
    frameBuffer = colourBuffer = depthBuffer = 0;
    bufferSize = QSize();
}

// Draws one frame and copies it into the image paintEvent shows; false only when there is no
// context. The size is compared here as well as in resizeEvent, because a changed pixel ratio
// alters it without a resize of the widget.
bool GLWidget::drawFrame()
{
    if (!makeContext())
        return false;
    makeCurrent();
    const QSize size = frameSize();
    if (size != bufferSize) {
        sizeFrameBuffer(size);
        resizeGL(width(), height());
        makeCurrent();
    }
    // As an OpenGL widget's frame, each starts with the viewport over the whole frame buffer.
    openGL->functions()->glViewport(0, 0, size.width(), size.height());
    paintGL();
    // Read back in the byte order of a 32-bit Qt image, the rows bottom-up as GL keeps them.
    constexpr GLenum bgra = 0x80E1, reversed = 0x8367; // GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV
    QOpenGLExtraFunctions* gl = openGL->extraFunctions();
    // The pack state belongs to the context the engine also draws with, so it is saved here and
    // put back after the read.
    GLint alignment = 4, rowLength = 0, packBuffer = 0;
    gl->glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl->glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    gl->glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    // Rows are read tightly packed; at four bytes a pixel they match the image's own line length.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // instead of an address.
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // paintGL may have left another buffer bound, and the read must come from the one the samples
    // were resolved into.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    if (frame.size() != size || frame.format() != QImage::Format_RGB32)
        frame = QImage(size, QImage::Format_RGB32);
    gl->glReadPixels(0, 0, size.width(), size.height(), bgra, reversed, frame.bits());
    gl->glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    frame.mirror(false, true);
    // Lets QPainter draw the image at the widget's logical size: 300 pixels at a ratio of 1.5
    // cover 200.
    frame.setDevicePixelRatio(devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0);
    // Cleared before the signal, so that a slot answering frameSwapped with update() gets another
    // frame.
    frameWanted = false;
    emit frameSwapped();
    return true;
}

// Draws a fresh frame each time and gives a null image without a context. The copy is detached
// from the reused frame, and its ratio of 1 makes its size count device pixels.
QImage GLWidget::grabFramebuffer()
{
    if (!drawFrame())
        return QImage();
    QImage copy = frame.copy();
    copy.setDevicePixelRatio(1.0);
    return copy;
}

// QWidget::update is not virtual: a call through a QWidget pointer goes past this one and only
// repaints the last frame.
void GLWidget::update()
{
    frameWanted = true;
    QWidget::update();
}

void GLWidget::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    // Only update() asks for a new frame; any other repaint (an expose, a menu closed over the
    // pane, a change of focus) shows the last one.
    if (frameWanted || frame.isNull() || frame.size() != frameSize())
        drawFrame();
    QPainter painter(this);
    // Without a context there is no image, and the widget shows its plain background colour.
    if (frame.isNull())
        painter.fillRect(rect(), QColor::fromRgbF(background[0], background[1], background[2]));
    else
        painter.drawImage(QPoint(0, 0), frame);
}

// Before the context exists, noting that a frame is wanted is enough, as makeContext reads the
// size itself.
void GLWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    frameWanted = true;
    if (!isValid() || width() < 1 || height() < 1)
        return;
    makeCurrent();
    sizeFrameBuffer(frameSize());
    resizeGL(width(), height());
}

// Drops the earlier connection first, so that repeated shows do not call onScreenChanged several
// times for one change.
void GLWidget::connectScreen()
{
    if (!windowHandle())
        return;
    disconnect(screenConnection);
    screenConnection = connect(windowHandle(), &QWindow::screenChanged, this, &GLWidget::onScreenChanged);
}

// Handlers call this before they convert coordinates, so a ratio changed since the last event is
// picked up. Zero or less counts as 1.
float GLWidget::refreshPixelRatio()
{
    const double ratio = devicePixelRatioF();
    pixelRatio = ratio <= 0 ? 1.0f : float(ratio);
    return pixelRatio;
}

void GLWidget::setEngineContext()
{
    GUIContext::setCurrent(&context);
}

// With several widgets, the current GL context and the current GUI context may each belong to
// another one. The GUI context is set even while there is no GL context, so input works before the
// first frame.
void GLWidget::makeEngineCurrent()
{
    if (isValid())
        makeCurrent();
    setEngineContext();
}

// Scales to device pixels and turns the y axis over: in a widget 100 high at a ratio of 2, (10,
// 30) becomes (20, 140).
QPointF GLWidget::engineCoordinates(const QPointF& point) const
{
    return QPointF(point.x() * pixelRatio, (height() - point.y()) * pixelRatio);
}

// Takes out the GUI's own position and scale: with the GUI at (20, 0) and an inverse scale of 0.5,
// (120, 40) becomes (50, 20). Without a GUI the point comes back unchanged.
QPointF GLWidget::localToGUI(const QPointF& engine) const
{
    if (!gui)
        return engine;
    const float s = Vantorel::inverseScale(gui->scale());
    return QPointF((engine.x() - gui->position().x) * s, (engine.y() - gui->position().y) * s);
}

// Null is allowed and leaves the context without a root. The GUI is sized here, in device pixels,
// because no resize need follow.
void GLWidget::setGUI(GUI* value)
{
    makeEngineCurrent();
    gui = value;
    refreshPixelRatio();
    if (gui)
        gui->setSize(width() * pixelRatio, height() * pixelRatio);
    context.root = gui;
}

void GLWidget::setBackgroundColor(float red, float green, float blue, float alpha)
{
    background[0] = red;
    background[1] = green;
    background[2] = blue;
    background[3] = alpha;
}

void GLWidget::setSizeHint(int width, int height)
{
    preferredSize[0] = width;
    preferredSize[1] = height;
    std::printf("****** GLWidget setSizeHint(%d, %d)\n", width, height);
}

QSize GLWidget::sizeHint() const
{
    return QSize(preferredSize[0], preferredSize[1]);
}

QSize GLWidget::minimumSizeHint() const
{
    return QSize(50, 50);
}

bool GLWidget::needsRedraw()
{
    return gui ? gui->needsRedraw() : false;
}

// The wrap offset adds up over one drag, so each press starts it at zero. pressInput is kept
// because mouseRepeat sends its button again.
void GLWidget::mousePressEvent(QMouseEvent* event)
{
    refreshPixelRatio();
    const QPointF p = engineCoordinates(event->position());
    wrapOffset[0] = wrapOffset[1] = 0;
    makeEngineCurrent();
    lastEventPos = event->position().toPoint();
    lastCursorPos = wrapCursorPos = QCursor::pos();
    pressInput = mouseInput(buttonCode(event->button()), float(p.x()), float(p.y()), 0, -0.0f);
    context.mousePressed(pressInput);
    if (repeatEnabled && !repeatTimer->isActive())
        repeatTimer->start(repeatInterval);
    // Handling the press may have switched to another widget's contexts.
    makeEngineCurrent();
    update();
}

void GLWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!gui)
        return;
    refreshPixelRatio();
    QPointF p = engineCoordinates(event->position());
    // The scaled difference is cut to whole device pixels: 3 logical pixels at a ratio of 1.5 give
    // 4.
    float dx = float(int((event->position().x() - lastEventPos.x()) * pixelRatio));
    float dy = float(int((event->position().y() - lastEventPos.y()) * pixelRatio));
    makeEngineCurrent();
    if (mouseWrap)
        wrapMouse(1.0f, p, dx, dy);
    // dy counts downward up to here, whether it comes from the event or from wrapMouse; the engine
    // counts upward.
    dy = -dy;
    // Only exactly one held button is passed on as that button, through mouseMovement. With none,
    // or several at once, dragged is set and the move goes to mouseDragged with code 2.
    const Qt::MouseButtons held = event->buttons();
    GUIMouseInput input;
    bool dragged = false;
    if (held == Qt::LeftButton)
        input = mouseInput(1, float(p.x()), float(p.y()), dx, dy);
    else if (held == Qt::RightButton)
        input = mouseInput(3, float(p.x()), float(p.y()), dx, dy);
    else if (held == Qt::MiddleButton)
        input = mouseInput(2, float(p.x()), float(p.y()), dx, dy);
    else {
        input = mouseInput(2, float(p.x()), float(p.y()), dx, dy);
        dragged = true;
    }
    if (dragged)
        context.mouseDragged(input);
    else
        context.mouseMovement(input);
    // Without repaintOnHover such a move reaches the engine but asks for no frame. The position is
    // still stored, or the next delta would be too large.
    if (dragged && !repaintOnHover) {
        lastEventPos = event->position().toPoint();
        return;
    }
    lastEventPos = event->position().toPoint();
    lastCursorPos = QCursor::pos();
    update();
}

// The repeat stops before the engine hears of the release, so no repeated press follows it. The
// deltas stay 0 unless wrapMouse fills them, which it does only while another button is still
// held.
void GLWidget::mouseReleaseEvent(QMouseEvent* event)
{
    refreshPixelRatio();
    QPointF p = engineCoordinates(event->position());
    float dx = 0, dy = 0;
    if (repeatEnabled)
        repeatTimer->stop();
    makeEngineCurrent();
    const float k = gui ? Vantorel::inverseScale(gui->scale()) : 1.0f;
    if (mouseWrap)
        wrapMouse(k, p, dx, dy);
    dy = -dy;
    GUIMouseInput input = mouseInput(buttonCode(event->button()), float(p.x()), float(p.y()), dx, dy);
    context.mouseReleased(input);
    lastEventPos = event->position().toPoint();
    lastCursorPos = QCursor::pos();
    update();
}

// Lets a drag run on past the widget's edge: the pointer is moved to the opposite side and the
// distance added to wrapOffset, so the engine sees no jump. In a widget 200 wide a pointer at x
// 205 moves to 5, the offset becomes 200, and the engine's x is still 205 times the pixel ratio.
// With no button held, the caller's values are left as they were.
void GLWidget::wrapMouse(float factor, QPointF& engine, float& dx, float& dy)
{
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        return;
    if (!screen() && !QGuiApplication::primaryScreen())
        return;
    const int w = width(), h = height();
    const QPoint c = QCursor::pos();
    const QPoint l = mapFromGlobal(c);
    // Measured from where the pointer was last put to where it is before this move, so the jump
    // itself never enters a delta.
    const int gdx = c.x() - wrapCursorPos.x(), gdy = c.y() - wrapCursorPos.y();
    QPoint moved = c;
    if (l.x() > w) {
        moved.setX(c.x() - w);
        wrapOffset[0] += float(w);
    } else if (l.x() < 0) {
        moved.setX(c.x() + w);
        wrapOffset[0] -= float(w);
    }
    if (l.y() > h) {
        moved.setY(c.y() - h);
        wrapOffset[1] += float(h);
    } else if (l.y() < 0) {
        moved.setY(c.y() + h);
        wrapOffset[1] -= float(h);
    }
    if (moved != c)
        QCursor::setPos(moved);
    wrapCursorPos = moved;
    const QPoint local = mapFromGlobal(moved);
    engine = QPointF((local.x() + wrapOffset[0]) * pixelRatio, (h - (local.y() + wrapOffset[1])) * pixelRatio);
    dx = float(gdx) * pixelRatio * factor;
    dy = float(gdy) * pixelRatio * factor;
    Log::debugf("GLWidget wrap: cursor (%d, %d) local (%d, %d) offset (%f, %f) delta (%f, %f)\n", c.x(), c.y(),
                local.x(), local.y(), double(wrapOffset[0]), double(wrapOffset[1]), double(dx), double(dy));
}

// Sends the last press again with its button, but at the pointer's present place, which may have
// changed since.
void GLWidget::mouseRepeat()
{
    makeEngineCurrent();
    refreshPixelRatio();
    const QPoint l = mapFromGlobal(QCursor::pos());
    GUIMouseInput input = mouseInput(pressInput.button, l.x() * pixelRatio, (height() - l.y()) * pixelRatio, 0, -0.0f);
    context.mousePressed(input);
    makeEngineCurrent();
    update();
    tracef(TraceLevel::Frames, "mouseRepeate\n");
}

// Scroll distance of one event, limited to 6 either way. A delta of 120 gives 6, and 240 still
// gives 6; a finer 20 gives 1. Pixel deltas count only when the angle is 0, at 24 pixels to a
// step.
float GLWidget::wheelSteps(const QPoint& angleDelta, const QPoint& pixelDelta)
{
    float steps = 0;
    if (angleDelta.y() != 0)
        steps = float(angleDelta.y()) / 120.0f * 6.0f;
    else if (pixelDelta.y() != 0)
        steps = float(pixelDelta.y()) / 24.0f;
    return std::clamp(steps, -6.0f, 6.0f);
}

void GLWidget::wheelEvent(QWheelEvent* event)
{
    refreshPixelRatio();
    // The wheel goes where the pointer last was, as the engine's widgets expect.
    const QPointF local = localToGUI(engineCoordinates(QPointF(lastEventPos)));
    const float steps = wheelSteps(event->angleDelta(), event->pixelDelta());
    // Accepted even when nothing scrolls, so the event does not go on to the parent widget.
    event->accept();
    if (!gui || std::fabs(steps) < 0.0001f)
        return;
    makeEngineCurrent();
    // The code carries the direction, 4 for positive steps and 5 for negative, and the wheel value
    // the signed amount.
    GUIMouseInput input = mouseInput(steps >= 0 ? 4 : 5, float(local.x()), float(local.y()), 0, 0, steps);
    gui->mouseScroll(input);
    update();
}

// Shows the engine's popup as a Qt menu, only when exactly Ctrl or exactly Alt is held; with both,
// or with Shift added, nothing opens. The popup is deleted here, and only after the chosen target
// has been told, because target, message and data are read from it.
void GLWidget::contextMenuEvent(QContextMenuEvent* event)
{
    setEngineContext();
    refreshPixelRatio();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!gui || (modifiers != Qt::ControlModifier && modifiers != Qt::AltModifier))
        return;
    const QPointF local = localToGUI(engineCoordinates(QPointF(event->pos())));
    GUIMouseInput input = mouseInput(1, float(local.x()), float(local.y()), 0, -0.0f);
    Vantorel::GUIPopupMenu* popup = gui->contextMenu(input);
    if (!popup)
        return;
    if (popup->itemCount() > 0) {
        QMenu menu;
        for (int i = 0; i < popup->itemCount(); ++i) {
            QAction* action = menu.addAction(QString::fromLatin1(Vantorel::orEmpty(popup->label(i))));
            // The item's index, so that items of equal labels reach their own targets.
            action->setData(i);
        }
        menu.setWindowFlags(menu.windowFlags() | Qt::FramelessWindowHint);
        menu.setAttribute(Qt::WA_TranslucentBackground);
        menu.setStyleSheet(QStringLiteral("QMenu{background:rgba(255, 0, 0, 50%);}"));
        QAction* chosen = runMenu(menu, QCursor::pos());
        if (chosen) {
            const int i = chosen->data().toInt();
            if (i >= 0 && i < popup->itemCount() && popup->target(i)) {
                GUI* target = popup->target(i);
                // An item with data sends its message twice, first alone and then with the data.
                target->messageEvent(popup->message(i));
                if (popup->data(i) != 0)
                    target->messageEvent(popup->message(i), reinterpret_cast<void*>(popup->data(i)));
                else
                    tracef(TraceLevel::Events, "data is null, unable to send messageEvent\n");
            }
        } else {
            tracef(TraceLevel::Events, "nothing was chosen\n");
        }
    }
    delete popup;
}

// Looks in three places: the native code first, because Qt's key value does not tell left from
// right; then the named keys; then the engine's own character table.
int GLWidget::engineKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey)
{
    // X11 keysyms stand for the virtual keys of the modifier keys.
    switch (nativeVirtualKey) {
    case 0xFFE1:
        return 70;
    case 0xFFE2:
        return 71;
    case 0xFFE3:
        return 72;
    case 0xFFE4:
        return 73;
    case 0xFFE9:
        return 78;
    case 0xFFEA:
    case 0xFE03:
        return 79;
    default:
        break;
    }
    int key = qtKey;
    // Qt names a letter key by its capital, so without Shift 65 becomes 97 and the table is asked
    // for "a".
    if (!(modifiers & Qt::ShiftModifier) && key >= 0 && key < 256)
        key = std::tolower(key);
    switch (key) {
    case Qt::Key_Escape:
        return 9;
    case Qt::Key_Backspace:
        return 1;
    case Qt::Key_Return:
        return 5;
    case Qt::Key_Enter:
        return 279;
    case Qt::Key_Delete:
        return 296;
    case Qt::Key_Left:
        return 12;
    case Qt::Key_Up:
        return 13;
    case Qt::Key_Right:
        return 14;
    case Qt::Key_Down:
        return 15;
    // Reached when the native code named no side; each of these modifiers then gets one fixed
    // code.
    case Qt::Key_Shift:
        return 71;
    case Qt::Key_Control:
        return 72;
    case Qt::Key_Alt:
        return 78;
    default:
        break;
    }
    // F1 to F12 become 35 to 46, so F5 is 39, the code keyReleaseEvent looks for.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 35 + (key - Qt::Key_F1);
    // Only the low byte is looked up. A result of 0 is logged and still returned.
    const int code = Vantorel::KeyboardDevice::keyCode(static_cast<unsigned char>(key & 0xFF));
    if (code == 0)
        Log::errorf("keyCode not found for unicode %d\n", key);
    return code;
}

// F1 adds full screen to the window's present state, F2 shows it full screen and F3 brings it back
// to normal. Press and release both come here.
void GLWidget::windowKey(int code)
{
    QWidget* target = window();
    if (!target)
        return;
    if (code == 35)
        target->setWindowState(target->windowState() | Qt::WindowFullScreen);
    else if (code == 36)
        target->showFullScreen();
    else if (code == 37)
        target->showNormal();
}

void GLWidget::keyPressEvent(QKeyEvent* event)
{
    makeEngineCurrent();
    const int code = engineKeyCode(event->key(), event->modifiers(), event->nativeVirtualKey());
    windowKey(code);
    Vantorel::KeyEntry& entry = Vantorel::KeyboardDevice::keyEntry(code);
    // Set before the modifier test, so the keyboard state knows that Ctrl or Alt is held although
    // that press is not passed to the GUI.
    entry.state.set(1);
    if (isModifierCode(code))
        return;
    GUIKeyInput input(std::uint32_t(code), entry.text, entry.name, nowTime());
    if (gui) {
        tracef(TraceLevel::Events, "key pressed %s:'%s' time %d\n", entry.name, entry.text,
               int(input.time.getMilliseconds()));
        gui->keyPressed(input);
    }
    update();
}

// Unlike a press, the release of a modifier is passed to the GUI. Releasing F5 calls advance()
// before the release itself is delivered.
void GLWidget::keyReleaseEvent(QKeyEvent* event)
{
    makeEngineCurrent();
    const int code = engineKeyCode(event->key(), event->modifiers(), event->nativeVirtualKey());
    windowKey(code);
    if (code == 39 && gui)
        gui->advance();
    if (gui) {
        Vantorel::KeyEntry& entry = Vantorel::KeyboardDevice::keyEntry(code);
        entry.state.set(0);
        GUIKeyInput input(std::uint32_t(code), entry.text, entry.name, nowTime());
        tracef(TraceLevel::Events, "key released %s:'%s' time %d\n", entry.name, entry.text,
               int(input.time.getMilliseconds()));
        gui->keyReleased(input);
    }
    update();
}

// Accepts each drag, whatever it carries; the format test only writes a trace.
void GLWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        tracef(TraceLevel::Events, "plain text\n");
    event->acceptProposedAction();
}

// The data belongs to the drag, so slots of dropData must copy what they want to keep. Here the
// action is accepted only for a drop with URLs.
void GLWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    tracef(TraceLevel::Events, "%s\n", data->text().toUtf8().constData());
    emit dropData(data);
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls)
        tracef(TraceLevel::Events, "%s\n", url.toLocalFile().toUtf8().constData());
    if (!urls.isEmpty()) {
        event->acceptProposedAction();
        const QString first = urls.first().toLocalFile();
        tracef(TraceLevel::Events, "%s\n", first.toUtf8().constData());
        if (QFileInfo(first).isDir())
            tracef(TraceLevel::Events, "found directory!\n");
    }
}

// A widget shown with an empty size gets its context later, from its first drawFrame.
void GLWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    connectScreen();
    // As an OpenGL widget's, the context is there once the widget shows.
    if (!size().isEmpty())
        makeContext();
}

// Needs the context current. contextMade is emitted on both paths, so listeners hear of the
// context even when there is no game core to set up.
void GLWidget::initializeGL()
{
    Vantorel::GameCore* core = Vantorel::GameCore::current();
    if (!core) {
        emit contextMade();
        return;
    }
    setEngineContext();
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glClearColor(0, 0, 0, 0.5f);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glEnable(GL_CULL_FACE);
    if (Vantorel::GraphicsDevice* device = Vantorel::GraphicsDevice::current()) {
        device->setLineSmooth(true);
        device->setPointSmooth(true);
        device->setSmoothShading();
    }
    font = core->loadFont("data/FontMaps/arial", 32, false, false, false);
    emit contextMade();
}

// Takes the logical size and passes device pixels on to the device and the GUI.
void GLWidget::resizeGL(int w, int h)
{
    if (w < 1 || h < 1)
        return;
    setEngineContext();
    refreshPixelRatio();
    const float W = w * pixelRatio, H = h * pixelRatio;
    if (Vantorel::GraphicsDevice* device = Vantorel::GraphicsDevice::current()) {
        device->setViewport(0, 0, int(W), int(H));
        device->setCurrentMatrix(2);
        device->loadIdentity();
        device->ortho(-0.5, 0.5, 0.5, -0.5, -128, 128);
        // Leaves matrix 0 selected, so that the loadIdentity in paintGL does not wipe the
        // projection just set.
        device->setCurrentMatrix(0);
    }
    if (gui)
        gui->setSize(W, H);
}

void GLWidget::paintGL()
{
    if (width() <= 0 || height() <= 0)
        return;
    refreshPixelRatio();
    // One ratio serves all widgets, and one on another screen may have changed it since the last
    // frame.
    GUI::setPixelRatio(pixelRatio);
    makeEngineCurrent();
    const float W = width() * pixelRatio, H = height() * pixelRatio;
    // The frame is drawn into the multisampled frame and averaged into the widget's frame
    // buffer; without samples straight into it.
    QOpenGLContext* gl = openGL.get();
    const bool multisampled = multisample.bind(gl, size() * devicePixelRatioF(), multisampling ? drawSamples : 0);
    const unsigned target = multisampled ? multisample.framebuffer() : defaultFramebufferObject();
    Vantorel::GraphicsDevice* device = Vantorel::GraphicsDevice::current();
    if (device) {
        // The number is captured by value and set again for each frame, because switching
        // multisampling or rebuilding the frame buffer can change it.
        if (auto* opengl = dynamic_cast<Vantorel::GraphicsDeviceOpenGL*>(device))
            opengl->setDefaultTarget([target] { return target; });
        const int iw = std::max(1, int(W)), ih = std::max(1, int(H));
        device->setSize(iw, ih);
        device->setViewport(0, 0, iw, ih);
        device->clear(Vantorel::Color(background[0], background[1], background[2], background[3]));
        device->loadIdentity();
        device->CameraView2D(1.0f, 0.0f, 0.0f);
        device->disableTexture();
        context.render();
    } else {
        // Without a device the clear uses GL's current clear colour, not the background, and the
        // GUI is rendered directly instead of through the context.
        gl->functions()->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (gui)
            gui->render();
    }
    // Has to follow all drawing, as drawFrame reads the widget's own buffer and not the
    // multisampled one.
    if (multisampled)
        multisample.resolveInto(gl, defaultFramebufferObject());
}

bool GLWidget::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    // Qt 6.4 has no pixel-ratio-change event; a screen change covers it.
    if (event->type() == QEvent::ScreenChangeInternal) {
        QScreen* target = window() && window()->windowHandle() ? window()->windowHandle()->screen() : screen();
        onScreenChanged(target);
        update();
        // Each of these frames reads the pixel ratio again, so one that settles late is still
        // picked up. The timers are bound to this widget and do not fire once it is gone.
        for (int delay : {100, 1000, 2000, 5000})
            QTimer::singleShot(delay, this, [this] { update(); });
    }
    return result;
}

// Prefers the widget's own ratio, then the screen's, then 1. Without a context only the ratio is
// stored, and makeContext does the sizing later.
void GLWidget::onScreenChanged(QScreen* newScreen)
{
    QScreen* target = newScreen ? newScreen : screen();
    double ratio = devicePixelRatioF();
    if (ratio <= 0 && target)
        ratio = target->devicePixelRatio();
    if (ratio <= 0)
        ratio = 1;
    pixelRatio = float(ratio);
    GUI::setPixelRatio(pixelRatio);
    Log::infof("On screen changed dpi: %f\n", ratio);
    tracef(TraceLevel::Events, "On screen changed dpi: %f\n", ratio);
    if (isValid()) {
        makeEngineCurrent();
        resizeGL(width(), height());
    }
    updateGeometry();
    update();
}

// Only logs; the ratio in use is set by refreshPixelRatio and onScreenChanged.
void GLWidget::onDpiScaleChanged()
{
    const double ratio = screen() ? screen()->devicePixelRatio() : 1.0;
    Log::infof("On dpi scale changed dpi: %f\n", ratio);
    tracef(TraceLevel::Events, "On dpi scale changed dpi: %f\n", ratio);
}

void GLWidget::adjustRenderingScale(double) {}

// The GUI is updated at once, while the frame that shows the result follows with the next paint.
void GLWidget::playUpdate()
{
    makeEngineCurrent();
    if (gui)
        gui->update();
    update();
}

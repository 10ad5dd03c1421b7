// The engine host widget: wheel steps, modifier-only context menus, menu choices by index,
// key translation and cursor wrapping, on a real window under the suite's X display.
#include "GLWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "GUI.h"
#include "GUIPopupMenu.h"
#include "KeyboardDevice.h"

namespace {

// Registers the Qt application environment, then drives a GLWidget with Qt events and checks what
// comes out at the other end. Probe GUI objects are attached to the widget and record the input or
// frames they receive, and the tests compare those records with expected values. The fixture shows
// the widget in a real window before it attaches its probe, because frames and cursor positions
// depend on a mapped window. The step and key translations are static functions, checked as tables
// without a window. The menu hook is static too, so a test that replaces it relies on the fixture
// to put it back.
[[maybe_unused]] ::testing::Environment* const graphApplication =
    ::testing::AddGlobalTestEnvironment(new brantel::test::QApplicationEnvironment("brantel_app_graph_tests", true));

// An engine widget that records what reaches it and offers a menu of two equal labels.
class HostProbe : public Vantorel::GUI {
public:
    HostProbe() : GUI("probe", 0) {}
    void mouseScroll(Vantorel::GUIMouseInput& e) override { scrolls.push_back({e.button, e.wheel}); }
    void mousePressed(Vantorel::GUIMouseInput& e) override { presses.push_back({e.x, e.y}); }
    void mouseMovement(Vantorel::GUIMouseInput& e) override { moves.push_back({e.x, e.deltaX}); }
    // Presses, releases and advance share one list, so a test can check their order as well as
    // their number.
    void keyPressed(Vantorel::GUIKeyInput& e) override { keys.push_back("press " + std::to_string(e.keyCode)); }
    void keyReleased(Vantorel::GUIKeyInput& e) override { keys.push_back("release " + std::to_string(e.keyCode)); }
    void advance() override { keys.push_back("advance"); }
    void messageEvent(const Vantorel::Str& message) override { messages.push_back(Vantorel::orEmpty(message)); }
    // The two items differ in id and target but not in label, so a choice matched by its text
    // could end at the wrong target, while its index is unambiguous.
    Vantorel::GUIPopupMenu* contextMenu(Vantorel::GUIMouseInput&) override {
        ++menus;
        auto* menu = new Vantorel::GUIPopupMenu(false);
        menu->addItem("Same", "", "first", &first, 0, "", nullptr);
        menu->addItem("Same", "", "second", &second, 0, "", nullptr);
        return menu;
    }

    struct Target : Vantorel::GUI {
        Target() : GUI("target", 0) {}
        void messageEvent(const Vantorel::Str& message) override { got.push_back(Vantorel::orEmpty(message)); }
        std::vector<std::string> got;
    };
    std::vector<std::pair<int, float>> scrolls;
    std::vector<std::pair<float, float>> presses;
    std::vector<std::pair<float, float>> moves;
    std::vector<std::string> keys;
    std::vector<std::string> messages;
    int menus = 0;
    // The menu items are given the addresses of these two, so they are members and live as long as
    // the probe that builds the menus.
    Target first, second;
};

class GLWidgetTest : public testing::Test {
protected:
    // If the window is not exposed in time, the assertion leaves SetUp before the probe is
    // attached; googletest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        widget = new GLWidget(window.get());
        window->setCentralWidget(widget);
        window->resize(400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        widget->setGUI(&probe);
    }
    // The probe is a member of the fixture and not the widget's to keep, so it is detached before
    // the window deletes the widget. The default menu hook is restored because a test's
    // replacement captures locals by reference, which would dangle in the next test that opens a
    // menu.
    void TearDown() override
    {
        widget->setGUI(nullptr);
        window.reset();
        GLWidget::runMenu = [](QMenu& menu, const QPoint& position) { return menu.exec(position); };
    }
    // Takes the angle first, while the QWheelEvent constructor wants the pixel delta first, hence
    // the swapped order below. sendEvent delivers synchronously, so the probe can be read as soon
    // as this returns.
    void wheel(QPoint angle, QPoint pixel)
    {
        QWheelEvent event(QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)), pixel, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget, &event);
    }
    void contextMenu(Qt::KeyboardModifiers modifiers)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), widget->mapToGlobal(QPoint(20, 20)),
                                modifiers);
        QCoreApplication::sendEvent(widget, &event);
    }

    std::unique_ptr<QMainWindow> window;
    // Owned by the window once it is the central widget; the pointer dangles after TearDown resets
    // the window.
    GLWidget* widget = nullptr;
    HostProbe probe;
};

TEST(GLWidgetSteps, WheelStepsFollowNotchesAndPixelsWithinSix)
{
    struct Case {
        QPoint angle, pixel;
        float steps;
    };
    // A notch of 120 gives 6 steps, so an angle counts 1/20 each: 60 gives 3. Without an angle the
    // pixels count 1/24 each: 12 gives 0.5, and 1000 would give about 41.7 but is held at 6. An
    // angle wins over pixels, so 60 with 999 pixels is still 3.
    const std::vector<Case> cases{
        {{0, 120}, {0, 0}, 6.0f},  {{0, -120}, {0, 0}, -6.0f}, {{0, 0}, {0, 12}, 0.5f},
        {{0, 0}, {0, 1000}, 6.0f}, {{0, 60}, {0, 999}, 3.0f},  {{0, 0}, {0, 0}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GLWidget::wheelSteps(c.angle, c.pixel), c.steps) << c.angle.y() << " " << c.pixel.y();
}

TEST(GLWidgetSteps, KeysTranslateByVirtualKeyThenTable)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 native;
        int code;
    };
    // The native code tells the two Shift, Control and Alt keys apart, since Qt reports one key
    // value for both sides. With native code 0, Shift falls back to 71, the same as for 0xFFE2. F1
    // to F12 run without a gap from 35 to 46, which makes F5 39 in the key event test.
    const std::vector<Case> cases{
        {Qt::Key_Shift, Qt::ShiftModifier, 0xFFE1, 70}, {Qt::Key_Shift, Qt::ShiftModifier, 0xFFE2, 71},
        {Qt::Key_Control, Qt::ControlModifier, 0xFFE3, 72}, {Qt::Key_Control, Qt::ControlModifier, 0xFFE4, 73},
        {Qt::Key_Alt, Qt::AltModifier, 0xFFE9, 78},     {Qt::Key_AltGr, Qt::NoModifier, 0xFE03, 79},
        {Qt::Key_Escape, Qt::NoModifier, 0, 9},         {Qt::Key_Return, Qt::NoModifier, 0, 5},
        {Qt::Key_Enter, Qt::NoModifier, 0, 279},        {Qt::Key_Delete, Qt::NoModifier, 0, 296},
        {Qt::Key_Down, Qt::NoModifier, 0, 15},          {Qt::Key_F1, Qt::NoModifier, 0, 35},
        {Qt::Key_F12, Qt::NoModifier, 0, 46},           {Qt::Key_Shift, Qt::ShiftModifier, 0, 71},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLWidget::engineKeyCode(c.key, c.modifiers, c.native), c.code) << c.key;
    // Letters go lower-case through the key table unless Shift is held.
    EXPECT_EQ(GLWidget::engineKeyCode(Qt::Key_A, Qt::NoModifier, 0), Vantorel::KeyboardDevice::keyCode('a'));
    EXPECT_EQ(GLWidget::engineKeyCode(Qt::Key_A, Qt::ShiftModifier, 0), Vantorel::KeyboardDevice::keyCode('A'));
}

// Draws a white frame into the first sample of every pixel only, over black, and notes the
// samples of the frame buffer it draws into: averaged, each pixel is white / samples.
class SampleProbe : public Vantorel::GUI {
public:
    SampleProbe() : GUI("samples", 0) {}
    // Reads the GL state before touching it, so that found describes what the previous frame and
    // its averaging left behind; left is written last, from what this frame sets.
    void render() override
    {
        auto* gl = QOpenGLContext::currentContext()->extraFunctions();
        gl->glGetIntegerv(GL_SAMPLES, &samples);
        gl->glGetIntegerv(GL_CURRENT_PROGRAM, &found.program);
        gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &found.activeTexture);
        found.blend = gl->glIsEnabled(GL_BLEND);
        found.scissor = gl->glIsEnabled(GL_SCISSOR_TEST);
        // Program and vertex array are built on the first frame, when a context is sure to be
        // current, and reused so that the program id stays the same from frame to frame.
        if (!program.isLinked()) {
            program.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                            "#version 150\n"
                                            "void main() {\n"
                                            "    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                                            "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                                            "}\n");
            program.addShaderFromSourceCode(QOpenGLShader::Fragment, "#version 150\nout vec4 colour;\n"
                                                                     "void main() { colour = vec4(1.0); }\n");
            program.link();
            gl->glGenVertexArrays(1, &vertexArray);
        }
        gl->glDisable(GL_DEPTH_TEST);
        gl->glDisable(GL_CULL_FACE);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glEnable(GL_SAMPLE_MASK);
        // Mask bit 0 alone lets the draw write just sample 0 of each pixel; the clear above ran
        // without the mask, so the other samples stay black.
        gl->glSampleMaski(0, 1);
        program.bind();
        gl->glBindVertexArray(vertexArray);
        // Three vertices without any buffer: ids 0, 1 and 2 give the corners (-1,-1), (3,-1) and
        // (-1,3), one triangle that covers the whole viewport.
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        gl->glBindVertexArray(0);
        gl->glDisable(GL_SAMPLE_MASK);
        // The state the next frame must find again, whatever averaged this one (Qt sets the viewport
        // itself before each frame).
        gl->glEnable(GL_BLEND);
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glActiveTexture(GL_TEXTURE3);
        left = {GLint(program.programId()), GL_TEXTURE3, GL_TRUE, GL_TRUE};
    }
    struct State {
        GLint program = 0, activeTexture = 0;
        GLboolean blend = GL_FALSE, scissor = GL_FALSE;
    };
    State left, found;
    // A start value GL does not report, so a frame that was never drawn cannot pass for one with 0
    // samples.
    GLint samples = -1;
    QOpenGLShaderProgram program;
    GLuint vertexArray = 0;
};

// The widget asks for its samples itself: the engine draws into a 16-sample frame (or the most
// the driver offers), which is averaged into the widget's single-sampled frame buffer, while the
// window that composes it stays single-sampled, as does a window of its own.
TEST_F(GLWidgetTest, DrawsIntoSixteenSamplesWhileItsWindowStaysSingleSampled)
{
    ASSERT_TRUE(widget->isValid());
    SampleProbe samples;
    widget->setGUI(&samples);
    const QImage frame = widget->grabFramebuffer();
    // The GL queries below need a current context, which is not to be assumed after the grab.
    widget->makeCurrent();
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    GLint most = 0, widgetSamples = -1;
    gl->glGetIntegerv(GL_MAX_SAMPLES, &most);
    // GL_SAMPLES describes the frame buffer bound at the time, so the widget's own one is bound
    // before asking.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, widget->defaultFramebufferObject());
    gl->glGetIntegerv(GL_SAMPLES, &widgetSamples);
    widget->doneCurrent();
    widget->setGUI(&probe);
    const int expected = std::min<GLint>(16, most);
    // With one sample the mean would be plain white, and the checks below could not tell an
    // averaged frame from an unaveraged one.
    ASSERT_GT(expected, 1);
    EXPECT_EQ(samples.samples, expected);
    EXPECT_EQ(widgetSamples, 0);
    // The format states the 16 samples asked for, even where the driver's limit makes the real
    // count smaller.
    EXPECT_EQ(widget->drawingFormat().samples(), 16);
    EXPECT_LE(window->windowHandle()->format().samples(), 1);
    // Only one sample of each was white: the average, at the corners and in the middle.
    const int mean = (255 + expected / 2) / expected;
    for (const QPoint& at : {QPoint(0, 0), QPoint(frame.width() / 2, frame.height() / 2),
                             QPoint(frame.width() - 1, frame.height() - 1)}) {
        const QColor colour = frame.pixelColor(at);
        EXPECT_NEAR(colour.red(), mean, 1) << at.x() << "," << at.y();
        EXPECT_NEAR(colour.green(), mean, 1) << at.x() << "," << at.y();
    }

    // The average puts back what the engine had set: the next frame starts from it.
    widget->setGUI(&samples);
    // The second frame of the same probe overwrites found with the state that survived the first
    // frame's averaging.
    widget->grabFramebuffer();
    widget->setGUI(&probe);
    EXPECT_EQ(samples.found.program, samples.left.program);
    EXPECT_EQ(samples.found.activeTexture, samples.left.activeTexture);
    EXPECT_EQ(samples.found.blend, samples.left.blend);
    EXPECT_EQ(samples.found.scissor, samples.left.scissor);

    // A screen with nothing to smooth draws straight into the widget's frame.
    widget->setMultisampled(false);
    widget->setGUI(&samples);
    widget->grabFramebuffer();
    // 0 means the frame buffer has no sample buffers at all.
    EXPECT_EQ(samples.samples, 0);
    widget->setMultisampled(true);
    widget->grabFramebuffer();
    widget->setGUI(&probe);
    EXPECT_EQ(samples.samples, expected);

    GLWidget alone;
    alone.resize(64, 48);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    const GLWidget sharing(nullptr, &alone);
    EXPECT_EQ(sharing.format(), alone.format()) << "a widget sharing takes the other's format";
    EXPECT_EQ(sharing.drawingFormat(), alone.drawingFormat());
    EXPECT_LE(alone.windowHandle()->format().samples(), 1);
}

// Clears the frame to one colour and counts its frames.
class FillProbe : public Vantorel::GUI {
public:
    FillProbe() : GUI("fill", 0) {}
    void render() override
    {
        ++frames;
        auto* gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    QColor colour = Qt::red;
    int frames = 0;
};

// The engine's frames are shown as the window paints its other widgets: the window stays a
// raster window (an OpenGL widget in it would have Qt compose all of it with OpenGL at every
// repaint of anything), update() asks for a new frame, and a repaint that Qt makes by itself (an
// expose, a grab) shows the last one.
TEST_F(GLWidgetTest, FramesAreDrawnWhenAskedForAndShownByTheRasterWindow)
{
    EXPECT_EQ(window->windowHandle()->surfaceType(), QSurface::RasterSurface);
    FillProbe fill;
    widget->setGUI(&fill);
    widget->update();
    // update() merely schedules a frame, so the event loop has to run until it is drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill.frames > 0; }, 20000));
    // In window coordinates, as the grab is of the window; grabFramebuffer further down uses the
    // widget's own.
    const QPoint middle = widget->geometry().center();
    EXPECT_EQ(window->grab().toImage().pixelColor(middle), QColor(Qt::red));
    const int frames = fill.frames;
    // repaint() paints before it returns, so the frame count can be compared at once.
    widget->repaint();
    window->repaint();
    EXPECT_EQ(fill.frames, frames);

    fill.colour = Qt::blue;
    widget->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill.frames > frames; }, 20000));
    EXPECT_EQ(window->grab().toImage().pixelColor(middle), QColor(Qt::blue));
    EXPECT_EQ(widget->grabFramebuffer().pixelColor(widget->width() / 2, widget->height() / 2), QColor(Qt::blue));
    // fill dies with this test while the widget lives on until TearDown, so the fixture's probe
    // takes its place.
    widget->setGUI(&probe);
}

TEST_F(GLWidgetTest, WheelEventsReachTheGuiWithCodeAndSteps)
{
    wheel({0, 120}, {});
    wheel({0, -120}, {});
    wheel({}, {0, 12});
    // A wheel event with no movement must not reach the GUI: four events, three scrolls.
    wheel({}, {});
    ASSERT_EQ(probe.scrolls.size(), 3u);
    // The button code gives the direction, 4 for positive steps and 5 for negative, and the steps
    // keep their sign. Exact comparison works because these floats are exact in binary.
    EXPECT_EQ(probe.scrolls[0], std::make_pair(4, 6.0f));
    EXPECT_EQ(probe.scrolls[1], std::make_pair(5, -6.0f));
    EXPECT_EQ(probe.scrolls[2], std::make_pair(4, 0.5f));
}

TEST_F(GLWidgetTest, OnlyControlOrAltAloneOpenTheMenuAndEqualLabelsReachTheirOwnTargets)
{
    int shown = 0;
    // Stands in for QMenu::exec, which would block the test waiting for a user, and picks the
    // second of the equal labels.
    GLWidget::runMenu = [&](QMenu& menu, const QPoint&) {
        ++shown;
        EXPECT_EQ(menu.actions().size(), 2);
        return menu.actions().at(1);
    };
    contextMenu(Qt::NoModifier);
    contextMenu(Qt::ControlModifier | Qt::AltModifier);
    contextMenu(Qt::ShiftModifier);
    EXPECT_EQ(probe.menus, 0);
    contextMenu(Qt::ControlModifier);
    contextMenu(Qt::AltModifier);
    EXPECT_EQ(probe.menus, 2);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(probe.first.got.empty());
    EXPECT_EQ(probe.second.got, (std::vector<std::string>{"second", "second"}));
}

TEST_F(GLWidgetTest, ControlMarksItsKeyWithoutAnEventAndF5AdvancesBeforeTheRelease)
{
    QKeyEvent controlDown(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 37, 0xFFE3, 0);
    QCoreApplication::sendEvent(widget, &controlDown);
    EXPECT_TRUE(probe.keys.empty());
    // The press is visible only in the keyboard device's own state, while the release also arrives
    // as an event.
    EXPECT_EQ(Vantorel::KeyboardDevice::keyEntry(72).state.state, 1);
    QKeyEvent controlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 37, 0xFFE3, 0);
    QCoreApplication::sendEvent(widget, &controlUp);
    EXPECT_EQ(probe.keys, (std::vector<std::string>{"release 72"}));
    probe.keys.clear();
    QKeyEvent f5(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &f5);
    EXPECT_EQ(probe.keys, (std::vector<std::string>{"advance", "release 39"}));
}

TEST_F(GLWidgetTest, F1SetsTheWindowFullScreen)
{
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &f1);
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    // F3 is the way back from full screen.
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &f3);
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
}

TEST_F(GLWidgetTest, PressesArriveInDevicePixelsWithTheOriginBottomLeft)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    ASSERT_FALSE(probe.presses.empty());
    const float r = float(widget->devicePixelRatioF());
    EXPECT_FLOAT_EQ(probe.presses[0].first, 30 * r);
    // Qt counts y down from the top and the engine up from the bottom: in a widget 300 high at
    // ratio 1, y 40 arrives as 260.
    EXPECT_FLOAT_EQ(probe.presses[0].second, float(widget->height() - 40) * r);
}

TEST_F(GLWidgetTest, DraggingPastTheRightEdgeWrapsTheCursorAndKeepsCounting)
{
    QWindow* handle = window->windowHandle();
    const QPoint start = widget->mapTo(window.get(), QPoint(widget->width() - 20, 50));
    // The real cursor is moved along with the synthetic events, since the wrap is checked on
    // QCursor::pos().
    QCursor::setPos(handle->mapToGlobal(start));
    // Sent to the window handle rather than the widget, so positions are in window coordinates and
    // Qt itself routes the drag, also once it is outside the widget.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
    const QPoint outside = widget->mapTo(window.get(), QPoint(widget->width() + 10, 50));
    QCursor::setPos(handle->mapToGlobal(outside));
    QTest::mouseMove(handle, outside);
    QCoreApplication::processEvents();
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, outside);
    // One wrap adds one widget width to the travel. The cursor is back inside, yet the reported x
    // goes on past the edge, so a drag sees no jump.
    EXPECT_FLOAT_EQ(float(widget->wrapTravel().x()), float(widget->width()));
    const QPoint now = widget->mapFromGlobal(QCursor::pos());
    EXPECT_LT(now.x(), widget->width());
    ASSERT_FALSE(probe.moves.empty());
    EXPECT_GT(probe.moves.back().first, float(widget->width()) * float(widget->devicePixelRatioF()));
}

} // namespace

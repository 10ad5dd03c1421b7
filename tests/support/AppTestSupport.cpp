/*
 * Gives tests a controlled process to run in: a QApplication, environment variables, captured log
 * messages, menus and helper processes. OffscreenApp holds its environment changes in guards and
 * puts them back, while QApplicationEnvironment sets its platform for the whole program and ends
 * the background threads before the application. Log messages reach a static callback that appends
 * to one shared list under a mutex, so captures must not overlap.
 */
#include "AppTestSupport.h"

#include "BackgroundThreads.h"

#include <QMenu>
#include <QPushButton>

#include "Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace brantel::test {

EnvGuard::EnvGuard(const char* name, const QByteArray& value)
    : name(name), wasSet(qEnvironmentVariableIsSet(name)), previous(qgetenv(name)) {
    qputenv(name, value);
}

EnvGuard::~EnvGuard() {
    // qgetenv returns an empty array for an unset variable and an empty one alike; the flag tells
    // them apart.
    if (wasSet)
        qputenv(name.constData(), previous);
    else
        qunsetenv(name.constData());
}

namespace {
int appArgc = 1;
char appName[] = "brantel_app_shell_tests";
char* appArgv[] = {appName, nullptr};
} // namespace

OffscreenApp::OffscreenApp(const QByteArray& scaleFactor) : platform("QT_QPA_PLATFORM", "offscreen") {
    if (!scaleFactor.isEmpty())
        scale = std::make_unique<EnvGuard>("QT_SCALE_FACTOR", scaleFactor);
    // QApplication reads the platform and the scale factor while it is constructed, so both guards
    // come first.
    app = std::make_unique<QApplication>(appArgc, appArgv);
}

OffscreenApp::~OffscreenApp() {
    app.reset();
}

std::mutex InfoLogCapture::mutex;
QStringList* InfoLogCapture::received = nullptr;

InfoLogCapture::InfoLogCapture() {
    std::lock_guard<std::mutex> guard(mutex);
    received = new QStringList();
    Vantorel::Log::registerCallback(&InfoLogCapture::receive, Vantorel::Log::Info);
}

InfoLogCapture::~InfoLogCapture() {
    // Unregistering happens without the mutex held. A message already on its way then either gets
    // the lock first and is kept, or finds a null list and is dropped.
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
    std::lock_guard<std::mutex> guard(mutex);
    delete received;
    received = nullptr;
}

void InfoLogCapture::receive(Vantorel::Str message) {
    std::lock_guard<std::mutex> guard(mutex);
    if (received)
        received->append(QString::fromUtf8(message.c_str()));
}

QStringList InfoLogCapture::lines() const {
    std::lock_guard<std::mutex> guard(mutex);
    return *received;
}

int InfoLogCapture::count(const QString& text) const {
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(received->count(text));
}

QPushButton* buttonWithText(const QWidget& widget, const QString& text) {
    // The search covers nested children too, and a mnemonic's ampersand is part of the text:
    // "&Close" is not "Close".
    for (QPushButton* candidate : widget.findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

bool processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself hold spaces or ")", so the last one counts: in "12 (a) b)
    // Z 1" it is at 8, and the state Z at 10.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

QString writeExecutable(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("#!/bin/sh\n" + body);
        file.close();
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QApplicationEnvironment::QApplicationEnvironment(const char* programName, bool useDisplay)
    : programName(programName), useDisplay(useDisplay) {}

void QApplicationEnvironment::SetUp() {
    if (!useDisplay || qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's entry does: OpenGL widgets share one context, so textures survive a
    // widget's move into another window; the widgets ask for their samples themselves.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    // QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static QByteArray name;
    static char* argv[] = {nullptr, nullptr};
    // argv points into name's buffer, so it is set after the assignment, and both are static.
    name = programName;
    argv[0] = name.data();
    application = std::make_unique<QApplication>(argc, argv);
    current = this;
    // A program that its exit handlers end early (a thread stuck past the bound) still says
    // whether its tests passed.
    Vantorel::BackgroundThreads::setExitStatus([] { return ::testing::UnitTest::GetInstance()->Passed() ? 0 : 1; });
}

QApplicationEnvironment* QApplicationEnvironment::current = nullptr;

// TearDown's later reset then finds nothing to do.
void QApplicationEnvironment::destroyApplication() {
    if (current)
        current->application.reset();
}

void QApplicationEnvironment::TearDown() {
    // The program's own threads may ask the GUI thread for something: they end first, as they
    // do before the program's entry returns.
    Vantorel::BackgroundThreads::endAll(Vantorel::BackgroundThreads::exitBound);
    application.reset();
}

PopupMenuWatch::PopupMenuWatch(std::function<void(QMenu*)> act)
{
    QObject::connect(&poll, &QTimer::timeout, [this, act = std::move(act)] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu && ++polls < 500)
            return;
        // Stopped before act, which may serve events: another tick would call it a second time.
        // Without a menu, the 500th tick, at 10 ms each, gets here.
        poll.stop();
        act(menu);
    });
    poll.start(10);
}

OpenFileHolder::OpenFileHolder(const QString& file) {
    const QString ready = file + ".held";
    // The mark is created only once descriptor 3 is open. exec keeps the process id, so pid() and
    // kill() reach sleep itself, which inherits the descriptor.
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; : > \"$1\"; exec sleep 600"), file, ready});
    EXPECT_TRUE(process.waitForStarted(10000));
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(ready) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(QFile::remove(ready)) << "the holder never opened " << file.toStdString();
}

OpenFileHolder::~OpenFileHolder() {
    process.kill();
    process.waitForFinished(10000);
}

} // namespace brantel::test

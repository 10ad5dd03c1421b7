#pragma once

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

#include "Str.h"

class QMenu;
class QPushButton;

namespace brantel::test {

// Sets an environment variable for the lifetime of the object, then restores it.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    QByteArray name;
    bool wasSet;
    QByteArray previous;
};

// A QApplication on the offscreen platform for one test, named like this test program so that
// its application-data folder is predictable. Extra environment (QT_SCALE_FACTOR) may be given.
class OffscreenApp {
public:
    explicit OffscreenApp(const QByteArray& scaleFactor = QByteArray());
    ~OffscreenApp();

private:
    EnvGuard platform;
    std::unique_ptr<EnvGuard> scale;
    std::unique_ptr<QApplication> app;
};

// One QApplication for a whole test binary, named like the binary so its application-data
// folder is predictable. Offscreen unless the binary may use the suite's X display.
// Register once: ::testing::AddGlobalTestEnvironment(new QApplicationEnvironment("name")).
class QApplicationEnvironment : public ::testing::Environment {
public:
    explicit QApplicationEnvironment(const char* programName, bool useDisplay = false);
    void SetUp() override;
    void TearDown() override;
    // Destroys the application object now, as a program's entry does before it returns, and
    // leaves the rest to the exit handlers (a test that ends its process itself).
    static void destroyApplication();

private:
    static QApplicationEnvironment* current;
    QByteArray programName;
    bool useDisplay;
    std::unique_ptr<QApplication> application;
};

// Records what the engine log's info channel receives while it lives.
class InfoLogCapture {
public:
    InfoLogCapture();
    ~InfoLogCapture();

    QStringList lines() const;
    int count(const QString& text) const;

private:
    static void receive(Vantorel::Str message);
    static std::mutex mutex;
    static QStringList* received;
};

// Hands the popup menu that a blocking call opens to act while it is shown. The menu runs its own
// event loop, so a timer is the way in; it polls, since how long the caller works before the menu
// opens depends on the machine's load. It gives up after five seconds (act then gets nullptr) and
// stops polling when the object goes.
class PopupMenuWatch {
public:
    explicit PopupMenuWatch(std::function<void(QMenu*)> act);

private:
    QTimer poll;
    int polls = 0;
};

// The push button among the widget's children that shows the text; null when there is none.
QPushButton* buttonWithText(const QWidget& widget, const QString& text);

// Whether the process runs (or sleeps); a zombie nobody reaped yet has ended.
bool processAlive(qint64 pid);

// Writes an executable shell script that prints its own name, or runs the body given.
QString writeExecutable(const QString& path, const QByteArray& body = "echo \"$0\"\n");

// A running program that is not git holding a file open until it goes: sleep, with the file on
// a descriptor of its own ("sleep" is its name in /proc).
class OpenFileHolder {
public:
    explicit OpenFileHolder(const QString& file);
    ~OpenFileHolder();
    qint64 pid() const { return process.processId(); }

private:
    QProcess process;
};

} // namespace brantel::test

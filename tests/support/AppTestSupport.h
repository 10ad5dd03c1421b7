#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "Str.h"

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

private:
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

// Writes an executable shell script that prints its own name, or runs the body given.
QString writeExecutable(const QString& path, const QByteArray& body = "echo \"$0\"\n");

} // namespace brantel::test

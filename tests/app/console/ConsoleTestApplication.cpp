#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

// One QApplication for the whole binary, on the offscreen platform: the console window and
// its queued log feed need a GUI application and an event loop.
class ConsoleApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "brantel_app_console_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application.reset(); }

private:
    std::unique_ptr<QApplication> application;
};

[[maybe_unused]] ::testing::Environment* const consoleApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ConsoleApplicationEnvironment);

} // namespace

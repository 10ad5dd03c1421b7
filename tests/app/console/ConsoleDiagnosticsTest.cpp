/*
 * Runs the diagnostic commands for real and reads what they print, either from temporary files or
 * from a capture of the info log. The embedding probe answers later, through the event loop, so
 * its tests wait for log lines instead of reading them at once. A fake HTTP server plays the other
 * side, on the port that the probe calls. The tests rely on the state of the process, such as
 * loaded libraries, a display and no bound model.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>

#include <git2.h>

#include "AppTestSupport.h"
#include "ConsoleDiagnostics.h"
#include "ConsoleExecutor.h"
#include "HttpFake.h"

using namespace brantel::console;
using brantel::test::HttpFake;
using brantel::test::HttpResponse;
using brantel::test::InfoLogCapture;

namespace {

// glinfo reads a real driver: the display of the test run (Xvfb with Mesa).
[[maybe_unused]] ::testing::Environment* const applicationEnvironment = ::testing::AddGlobalTestEnvironment(
    new brantel::test::QApplicationEnvironment("brantel_app_console_diagnostics_tests", true));

// Returns all that was written to a stream open for both writing and reading. Flushing and
// rewinding first is required: C does not allow a read directly after a write on the same stream,
// and the position would be at the end.
QString readAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(n));
    // Decodes only once all the bytes are together, so a UTF-8 character split between two
    // 4096-byte reads stays whole.
    return QString::fromUtf8(bytes);
}

// Waits (events flowing) until the log holds `count` lines or a generous bound passes.
QStringList waitForLines(const InfoLogCapture& capture, int count) {
    // Gives back whatever has arrived, also when the 30 seconds run out, so callers must check the
    // size before they index the list. It stops as soon as the count is reached and does not look
    // for further lines.
    QElapsedTimer timer;
    timer.start();
    while (capture.lines().size() < count && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return capture.lines();
}

// The library plugs only the commands it can run itself; `test` is the main window's.
TEST(ConsoleDiagnostics, TheLibraryPlugsItsOwnCommandsAndLeavesTestToTheWindow) {
    ConsoleExecutor executor;
    installConsoleDiagnosticCommands(executor);
    for (const char* name : {"embed", "glinfo", "lminfo", "lm", "download"})
        EXPECT_TRUE(executor.hasHandler(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(executor.hasHandler(QStringLiteral("test")));
}

TEST(ConsoleDiagnostics, ModulesAreListedOnceEachOnStandardOutput) {
    // The program itself uses libgit2; this one calls it so that it is loaded here too.
    int major = 0, minor = 0, revision = 0;
    git_libgit2_version(&major, &minor, &revision);
    // Adds the two numbers so that a major version of 0 passes as well.
    ASSERT_GT(major + minor, 0);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    InfoLogCapture capture;
    ASSERT_TRUE(printLoadedModules(out, err));
    const QString listing = readAll(out);
    EXPECT_TRUE(listing.startsWith("Loaded DLLs in current process:\n"));
    const QStringList lines = listing.split('\n', Qt::SkipEmptyParts);
    // A library is usually mapped in several segments; it must still be listed once. The leading
    // slash in the pattern asks for a full path.
    EXPECT_EQ(lines.filter(QRegularExpression("/libQt6Core\\.so")).size(), 1) << listing.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("/libgit2\\.so")).size(), 1) << listing.toStdString();
    // The set drops repeats, so equal sizes mean that no line occurs twice.
    EXPECT_EQ(lines.size(), QSet<QString>(lines.begin(), lines.end()).size());
    EXPECT_TRUE(readAll(err).isEmpty());
    EXPECT_TRUE(capture.lines().isEmpty());
    std::fclose(out);
    std::fclose(err);
}

// Holds only while nothing in this process has bound a model; a test that does so must not run
// before it.
TEST(ConsoleDiagnostics, LocalModelInfoBeforeAnyModelIsBound) {
    InfoLogCapture capture;
    printLocalModelInfo();
    EXPECT_EQ(capture.lines(), QStringList({"Llama client is unloaded\n"}));
}

TEST(ConsoleDiagnostics, OpenGLInfoReadsTheDriverOfATemporaryContext) {
    InfoLogCapture capture;
    ASSERT_TRUE(printOpenGLInfo());
    // Joined into one text, so the patterns do not depend on how the output is split into
    // messages.
    const QString text = capture.lines().join(QString());
    EXPECT_TRUE(text.contains(QRegularExpression("OpenGL Vendor:   .*Mesa"))) << text.toStdString();
    const QRegularExpressionMatch version =
        QRegularExpression("OpenGL Version:  (\\d+)\\.(\\d+)\\S* .*= major (\\d+) minor (\\d+) release").match(text);
    // The first two numbers come from the driver's version string, the last two from the values
    // printed after it on the same line. A string that begins with 4.5 must be followed by major 4
    // and minor 5.
    ASSERT_TRUE(version.hasMatch()) << text.toStdString();
    EXPECT_EQ(version.captured(1), version.captured(3));
    EXPECT_EQ(version.captured(2), version.captured(4));
}

TEST(ConsoleDiagnostics, EmbeddingProbeReportsWhatTheServerAnswers) {
    HttpFake server;
    // The probe takes no address, so the fake has to hold this very port. If another program has
    // it, the test stops here.
    ASSERT_TRUE(server.listen(1235)) << "port 1235 is taken";
    QJsonArray numbers;
    // 768 numbers, at 4 bytes for each float, make the 3072 bytes expected in the log below.
    for (int i = 0; i < 768; ++i)
        numbers.append(i * 0.5);
    const QByteArray full =
        QJsonDocument(QJsonObject{{"data", QJsonArray{QJsonObject{{"embedding", numbers}}}}}).toJson(QJsonDocument::Compact);
    server.route("POST", "/v1/embeddings", HttpResponse(200, "application/json", full));
    {
        InfoLogCapture capture;
        probeEmbeddingsServer();
        probeEmbeddingsServer();
        // Both probes are started before the event loop runs. Each logs four lines, hence eight.
        const QStringList lines = waitForLines(capture, 8);
        ASSERT_EQ(lines.size(), 8);
        for (int set = 0; set < 2; ++set) {
            EXPECT_EQ(lines[set * 4], QString::fromUtf8(full) + "\n");
            EXPECT_EQ(lines[set * 4 + 1], "Number of floats in embedding:768\n");
            EXPECT_EQ(lines[set * 4 + 2], "Total size in bytes embedding:3072\n");
            EXPECT_EQ(lines[set * 4 + 3], "Total size in bytes input:109\n");
        }
        ASSERT_EQ(server.requests().size(), 2);
        const QJsonObject body = QJsonDocument::fromJson(server.requests()[0].body).object();
        EXPECT_EQ(body.value("model").toString(), "gte-qwen2-7b-instruct");
        EXPECT_EQ(server.requests()[0].headers.value("content-type"), "application/json");
    }
    // Replaces the answer for the same path. The JSON is well formed but its list is empty, which
    // is reported differently from the next case, where the top level is an array and not an
    // object.
    server.route("POST", "/v1/embeddings", HttpResponse(200, "application/json", R"({"data": []})"));
    {
        // A new capture for each answer, so the count of lines starts again at zero.
        InfoLogCapture capture;
        probeEmbeddingsServer();
        EXPECT_EQ(waitForLines(capture, 1), QStringList({"No embedding data found\n"}));
    }
    server.route("POST", "/v1/embeddings", HttpResponse(200, "application/json", "[1]"));
    {
        InfoLogCapture capture;
        probeEmbeddingsServer();
        EXPECT_EQ(waitForLines(capture, 1), QStringList({"Invalid JSON response\n"}));
    }
}

// Needs the port to be free: the fake of the test before is gone with its scope, and the system
// refuses the connection.
TEST(ConsoleDiagnostics, EmbeddingProbeWithoutAServerLogsTheNetworkError) {
    InfoLogCapture capture;
    probeEmbeddingsServer();
    const QStringList lines = waitForLines(capture, 1);
    ASSERT_EQ(lines.size(), 1) << lines.join(QString()).toStdString();
    EXPECT_TRUE(lines[0].contains("refused", Qt::CaseInsensitive)) << lines[0].toStdString();
}

} // namespace

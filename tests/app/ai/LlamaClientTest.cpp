/*
 * Tests the binding to the local inference library, from the setting text to a usable client.
 * computeBackendFolder turns the setting into a folder name, llamaLibraryPath turns that into a
 * file, and loadLlamaClient binds it, or the CPU library when it is missing, for llamaClient() to
 * hand out. Other tests call createLlamaClient directly with broken or minimal libraries and read
 * the reason for a failure from lastLlamaClientError. The binding is process-wide, so a test that
 * binds repeatedly releases it between rounds.
 */
#include <QFile>

#include "AppData.h"
#include "LlamaClient.h"
#include "LocalModelFixture.h"
#include "SettingsStores.h"
#include "SharedLlamaModel.h"
#include "TestPaths.h"

namespace brantel::test {
namespace {

// A stand-in inference library built beside this test program (tests/app/ai/CMakeLists.txt).
std::string stub(const char* kind) {
    // The kind picks the variant: "partial" lacks functions the client needs, so creation fails,
    // while "required" has enough to bind.
    return (brantel::test::binaryDir() + "/tests/app/ai/libbrantel_test_tessmer_" + kind + ".so").toStdString();
}

using ai::computeBackendFolder;

TEST(LlamaBackendFolder, FollowsTheSettingText) {
    // The match is exact. "cpu" in lower case, "CPU " with a trailing space and an empty text are
    // not recognised and end in the default folder, cuda.
    const struct {
        const char* setting;
        const char* folder;
    } cases[] = {
        {"Vulkan (GPU)", "vulkan"}, {"Metal", "metal"}, {"CPU", "cpu"}, {"cpu", "cuda"},
        {"CUDA (NVIDIA) - Recommended", "cuda"}, {"", "cuda"}, {"CPU ", "cuda"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(computeBackendFolder(QString::fromUtf8(c.setting)), QString::fromUtf8(c.folder)) << c.setting;
}

using LlamaClientBinding = LocalModelTest;

TEST_F(LlamaClientBinding, AMissingBackendSettingIsWrittenWithTheDefault) {
    // Reading has a side effect: the missing setting is filled with the default and saved. The
    // test therefore looks into the file on disk and not just at the returned text.
    EXPECT_EQ(ai::readComputeBackendSetting(), QStringLiteral("CUDA (NVIDIA) - Recommended"));
    QFile file(QString::fromUtf8(settingsDocument.getPath().c_str()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("CUDA (NVIDIA) - Recommended"));
}

// Only the CPU back-end is built here, and the default setting names CUDA: the CPU library is
// bound instead, said once, and the setting keeps its value.
TEST_F(LlamaClientBinding, AMissingBackendLibraryBindsTheCpuOneAndKeepsTheSetting) {
    for (const char* backend : {"Vulkan (GPU)", "CUDA (NVIDIA) - Recommended"}) {
        SCOPED_TRACE(backend);
        setBackend(backend);
        const QString library = ai::llamaLibraryPath(computeBackendFolder(QString::fromUtf8(backend)));
        // Makes sure the library for this setting really is missing; otherwise the round would not
        // exercise the fallback.
        ASSERT_FALSE(QFile::exists(library));
        // The log grows over both rounds, so the count of one notice is taken from the lines added
        // after this point.
        const int before = log.lines().size();
        ASSERT_TRUE(ai::loadLlamaClient());
        ASSERT_NE(ai::llamaClient(), nullptr);
        EXPECT_EQ(ai::llamaClient()->backendFolder(), "cpu");
        const QStringList lines = log.lines().mid(before);
        EXPECT_EQ(lines.filter(QStringLiteral("is not installed (") + library +
                               QStringLiteral("); the local model uses the cpu back-end.")).size(),
                  1);
        // The usable folder is the one that can be bound, cpu, while the stored setting still
        // names the back-end the user chose.
        EXPECT_EQ(ai::usableBackendFolder(QString::fromUtf8(backend)), QStringLiteral("cpu"));
        EXPECT_EQ(ai::readComputeBackendSetting(), QString::fromUtf8(backend));
        // Drops the process-wide client so that the next round has to bind again and log its own
        // notice.
        ai::releaseLlamaClient();
    }
}

TEST_F(LlamaClientBinding, WithoutAnyLibraryThereIsNoBindingAndNoSharedModel) {
    // This program folder holds no libraries, so the requested one and the CPU fallback are both
    // missing.
    setProgramFolder(home.folder(QStringLiteral("program")));
    setBackend("Vulkan (GPU)");
    EXPECT_FALSE(ai::loadLlamaClient());
    EXPECT_EQ(ai::llamaClient(), nullptr);
    const QString library = ai::llamaLibraryPath(QStringLiteral("vulkan"));
    EXPECT_TRUE(library.endsWith(QStringLiteral("/gguf-v0.4.0-3477-ga800ae46/vulkan/libTessmer.so"))) << library.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("File does not exist: ") + library + QLatin1Char('\n')), 1);
    // Without a client the shared model is null, and the failure is logged once.
    EXPECT_EQ(loadSharedLlamaModel(), nullptr);
    EXPECT_EQ(log.count(QStringLiteral("Error loading AI Llama model")), 1);
    setProgramFolder(QString());
}

TEST_F(LlamaClientBinding, FailedCreationsKeepTheirReason) {
    const QString notALibrary = home.folder(QStringLiteral("lib")) + QStringLiteral("/libTessmer.so");
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared object");
    file.close();
    // The rows fail at successive stages: the file is absent, the file exists but is no shared
    // object, and the library loads but lacks functions. The second message ends in a code that
    // depends on the system, so just its beginning is compared.
    const struct {
        std::string path;
        std::string error;
        bool prefixOnly;
    } cases[] = {
        {"/nowhere/libTessmer.so", "File does not exist: /nowhere/libTessmer.so", false},
        {notALibrary.toStdString(), "Failed to load Tessmer.dll! Error code: ", true},
        {stub("partial"), "Failed to locate functions in Tessmer.dll!", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ai::createLlamaClient("cpu", c.path), nullptr) << c.path;
        const std::string error = ai::lastLlamaClientError();
        if (c.prefixOnly)
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        else
            EXPECT_EQ(error, c.error);
    }
}

TEST_F(LlamaClientBinding, ALibraryWithOnlyTheRequiredExportsBinds) {
    // The caller owns this client. A successful creation also leaves the last error empty, so an
    // old reason cannot be mistaken for a new one.
    std::unique_ptr<ai::LlamaClient> client = ai::createLlamaClient("cpu", stub("required"));
    ASSERT_NE(client, nullptr) << ai::lastLlamaClientError();
    EXPECT_TRUE(ai::lastLlamaClientError().empty());
    EXPECT_EQ(client->backendFolder(), "cpu");
    EXPECT_FALSE(client->createSession(1));
    EXPECT_FALSE(client->clearSession(0));
    EXPECT_FALSE(client->loadModel("/nowhere.gguf", nullptr, 0, nullptr));
    EXPECT_FALSE(client->isModelLoaded());
    // The file named no model: the map still has "model_name", empty and of type 0.
    const ai::GgufMetadataMap map = client->parseGGUF("/nowhere.gguf", nullptr);
    // Presence is checked first, because type 0 with an empty text could also come from reading a
    // key that is absent.
    ASSERT_TRUE(map.contains(QStringLiteral("model_name")));
    EXPECT_EQ(map[QStringLiteral("model_name")].type, 0);
    EXPECT_TRUE(map[QStringLiteral("model_name")].text.empty());
}

} // namespace
} // namespace brantel::test

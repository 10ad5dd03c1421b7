/*
 * Prepares the settings documents and the generated model file that the local-model tests load
 * from. A test calls setBackend and useModel before it loads a model, because loading reads those
 * settings.
 */
#include "LocalModelFixture.h"

#include "DicVar.h"
#include "SettingsStores.h"

namespace brantel::test {

LocalModelTest::LocalModelTest() {
    loadSettingsStores();
}

void LocalModelTest::setBackend(const char* backend) {
    settingsDocument.getVar("local_llama")->get("backend")->setString(backend);
}

std::string LocalModelTest::useModel(tools::TinyGgufEnding ending, int contextSize, bool withModelNameKey) {
    // The name depends on the ending alone: a second call with the same ending replaces the file,
    // another ending makes a new one beside it.
    const std::string path = models.filePath(QStringLiteral("model-%1.gguf").arg(static_cast<int>(ending))).toStdString();
    tools::TinyGgufOptions options;
    options.ending = ending;
    options.withModelNameKey = withModelNameKey;
    std::string error;
    EXPECT_TRUE(tools::writeTinyGguf(path, options, &error)) << error;
    Vantorel::DicVar* ai = credentialsDocument.getVar("AI");
    ai->get("guff_file")->setString(path.c_str());
    // Numbers are stored as text, so 512 becomes "512" and is parsed again at load time.
    ai->get("context_size")->setString(std::to_string(contextSize).c_str());
    ai->get("temperature")->setString("0.8");
    return path;
}

} // namespace brantel::test

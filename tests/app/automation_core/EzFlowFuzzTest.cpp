#include <QJsonArray>
#include <QJsonObject>

#include <random>

#include "AutomationStoreFixture.h"
#include "EzFlowDefinition.h"
#include "EzFlowFile.h"

namespace {

using namespace brantel::automation;
using brantel::test::AutomationStoreTest;

// An exported authoring file and an editor's scene of other models.
QList<QByteArray> sceneFixtures(const QString& dir) {
    AutomationDefinition definition;
    definition.id = "fuzz";
    definition.name = "Fuzz";
    definition.nodes = {{"a", "repo.status", "A", QJsonObject{{"k", QJsonArray{1, "two"}}}},
                        {"b", "sync.fetch", "B", {}},
                        {"c", "branch.list", "C", {}}};
    definition.connections = {{"a", "flow", "b", "flow"}, {"b", "flow", "c", "flow"}};
    AutomationValidation validation;
    EXPECT_TRUE(writeEzFlowFile(definition, dir + "/export.automation.flow", validation));
    QFile exported(dir + "/export.automation.flow");
    EXPECT_TRUE(exported.open(QIODevice::ReadOnly));
    QJsonArray nodes{ezFlowNodeJson(0, "Start", {}, 0, 0), ezFlowNodeJson(1, "Merge", {{"x", 1}}, 10.5, -3),
                     ezFlowNodeJson(2, "AutomationAction", {{"action_id", "remote.list"}, {"config_json", "{\"a\":1}"}}, 1, 1),
                     ezFlowNodeJson(3, "End", {}, 2, 2)};
    QJsonArray connections{ezFlowConnectionJson({0, 0, 2, 0}), ezFlowConnectionJson({2, 0, 3, 0}),
                           ezFlowConnectionJson({1, 0, 2, 1})};
    return {exported.readAll(), ezFlowDocumentBytes(QJsonObject{{"nodes", nodes}, {"connections", connections}})};
}

// Truncated and flipped scene files end with a definition or messages; the sanitizers report
// anything else.
TEST_F(AutomationStoreTest, DamagedSceneFilesEndWithADefinitionOrMessages) {
    const QString dir = home->folder("fuzz");
    std::mt19937 random(1612);
    int index = 0;
    for (const QByteArray& seed : sceneFixtures(dir)) {
        for (int i = 0; i < 150; ++i, ++index) {
            QByteArray bytes = seed;
            if (i % 2 == 0) {
                bytes.truncate(std::uniform_int_distribution<int>(0, int(bytes.size()))(random));
            } else {
                for (int flips = 1 + i % 5; flips > 0; --flips)
                    bytes[std::uniform_int_distribution<int>(0, int(bytes.size()) - 1)(random)] =
                        char(std::uniform_int_distribution<int>(0, 255)(random));
            }
            const QString path = dir + QString("/d%1.flow").arg(index);
            write(path, bytes);
            AutomationDefinition definition;
            AutomationValidation validation;
            if (!loadEzFlowDefinition(path, definition, validation)) {
                EXPECT_FALSE(validation.errorTexts().isEmpty()) << bytes.toStdString();
            }
        }
    }
}

} // namespace

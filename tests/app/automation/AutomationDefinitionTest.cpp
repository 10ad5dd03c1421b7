/*
 * Checks the helper that shows blank text as a dash, and the discovery of automation definitions
 * in a real folder tree. The discovery test writes files under a temporary home and walks the
 * repository, then the root above it. Later checks address entries by index, so they depend on the
 * order verified first.
 */
#include "AutomationDefinition.h"
#include "AutomationText.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace brantel::automation;

namespace {

// Makes the parent folders first because QFile does not create them. A failed ASSERT leaves only
// this helper, and the calling test carries on.
void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(TextOrDash, TrimsAndDashesBlankTexts) {
    const std::pair<QString, QString> rows[] = {{"", "-"},      {"   ", "-"},   {"\t\n", "-"},
                                                {" id ", "id"}, {"a b", "a b"}, {"-", "-"}};
    for (const auto& [input, expected] : rows)
        EXPECT_EQ(textOrDash(input), expected) << input.toStdString();
}

TEST(DiscoverAutomationDefinitions, WalksRepositoryThenRootOnceEachAndKeepsBrokenFiles) {
    brantel::test::TempHome home;
    const QString root = home.folder("root");
    const QString repo = root + "/repo";
    write(repo + "/.brantel/automation/b.automation.json",
          R"({"id":"build","name":" Build ","authoring_backend":"ez"})");
    write(repo + "/.brantel/automation/nested/a.json", R"({"id":"nested"})");
    write(repo + "/.brantel/automation/broken.json", "{not json");
    write(repo + "/.brantel/automation/notes.txt", "ignored");
    write(root + "/.brantel/automation/root.json", R"({"id":"root","name":"Root"})");

    // A folder's own files come in name order before those of its subfolders, so nested/a.json
    // follows broken.json. The .txt file is skipped, while the unreadable JSON stays listed with
    // its errors.
    const QList<DiscoveredAutomationDefinition> found = discoverAutomationDefinitions(repo, root);
    QStringList names;
    for (const auto& entry : found)
        names << QFileInfo(entry.path).fileName();
    EXPECT_EQ(names, QStringList({"b.automation.json", "broken.json", "a.json", "root.json"}));
    ASSERT_EQ(found.size(), 4);
    EXPECT_TRUE(found[0].valid);
    EXPECT_EQ(found[0].definition.id, "build");
    EXPECT_EQ(found[0].definition.name, " Build ");
    EXPECT_EQ(found[0].definition.authoringBackend, "ez");
    EXPECT_FALSE(found[1].valid);
    EXPECT_FALSE(found[1].validation.errors.isEmpty());
    EXPECT_EQ(found[2].definition.authoringBackend, "json"); // blank backend reads as json

    // The same folder given twice is walked once.
    EXPECT_EQ(discoverAutomationDefinitions(repo, repo).size(), 3);
    EXPECT_TRUE(discoverAutomationDefinitions(QString(), "  ").isEmpty());
}

} // namespace

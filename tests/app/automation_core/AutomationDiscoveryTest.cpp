/*
 * Checks how definition files are found, listed, chosen and loaded, using real files in the
 * fixture's temporary home. The tests write small definitions under the repository, the tree root
 * and the application's own folder, then compare the discovered list, its JSON and its text with
 * exact expectations. The discovered list is also the input for lookup by id and for loading a
 * target, so its order decides which of several equal ids wins. The last test covers EzFlow files
 * and the default names for export and import.
 */
#include "AutomationStoreFixture.h"

#include <QJsonArray>

#include "AutomationDiscovery.h"
#include "AutomationIrWriter.h"
#include "AutomationTarget.h"
#include "EzFlowDefinition.h"

using namespace brantel::automation;
using brantel::test::AutomationStoreTest;

namespace {

// Builds the smallest definition that validates, with one node. The arguments go into the JSON
// unescaped, so they must not contain quotes or backslashes.
QByteArray definition(const char* id, const char* name = "Name") {
    return QByteArray(R"({"id":")") + id + R"(","name":")" + name + R"(","nodes":[{"id":"a","type":"repo.status"}]})";
}

TEST_F(AutomationStoreTest, DiscoveryWalksTheRootsInOrderWithTheNamePatterns) {
    const QString root = home->folder("root");
    const QString repo = root + "/repo";
    const QString automation = repo + "/.brantel/automation";
    write(automation + "/b.automation.json", definition("sync", "Repo Sync"));
    write(automation + "/automation.json", definition("top"));
    write(automation + "/x/y/z/deep.automation.json", definition("deep"));
    // Not a definition by its name, although its content is valid; the two hidden entries and the
    // linked folder below are left out as well.
    write(automation + "/notes.json", definition("notes"));
    write(automation + "/.hidden/h.automation.json", definition("hidden"));
    write(automation + "/.h.automation.json", definition("hidden2"));
    // A file that matches by name is listed even if it can't be read, so the user sees it with its
    // errors. The upper-case flow file next shows that the name patterns ignore case.
    write(automation + "/broken.automation.json", "{oops");
    write(automation + "/SCENE.AUTOMATION.FLOW", "{}");
    // The link is made before its target exists and becomes usable once the next line creates the
    // folder. The file behind it must still not be found.
    QFile::link(root + "/elsewhere", automation + "/linked");
    write(root + "/elsewhere/l.automation.json", definition("linked"));
    write(root + "/.brantel/automation/root.automation.json", definition("sync", "Root Sync"));
    write(automationDefinitionsRootPath() + "/app.automation.json", definition("SYNC", "App Sync"));

    const QList<DiscoveredAutomationDefinition> found = discoverAutomationDefinitions(repo, root);
    QStringList names;
    for (const auto& entry : found)
        names << entry.path.mid(entry.path.lastIndexOf('/') + 1);
    // Roots come in the order repository, tree root, application folder. Within a root the order
    // follows the case-sensitive path: `S` sorts before `a`, and deep.automation.json comes last
    // because it lies under `x/`.
    EXPECT_EQ(names, QStringList({"SCENE.AUTOMATION.FLOW", "automation.json", "b.automation.json", "broken.automation.json",
                                  "deep.automation.json", "root.automation.json", "app.automation.json"}));
    ASSERT_EQ(found.size(), 7);
    EXPECT_FALSE(found[0].valid);
    EXPECT_EQ(found[0].validation.errorTexts(), QStringList({"nodes: EzFlow root requires a `nodes` array.",
                                                             "connections: EzFlow root requires a `connections` array."}));
    // The source path is filled in for files that failed as well, so an entry can still be traced
    // to its file.
    EXPECT_EQ(found[0].definition.sourcePath, automation + "/SCENE.AUTOMATION.FLOW");
    EXPECT_FALSE(found[3].valid);
    EXPECT_EQ(found[3].definition.sourcePath, automation + "/broken.automation.json");
    // With no readable definition the key is left out altogether, while the validation is still
    // written.
    EXPECT_FALSE(found[3].toJson().contains("definition"));
    EXPECT_EQ(found[3].toJson().value("validation").toObject().value("error_count"), QJsonValue(1));
    EXPECT_TRUE(found[2].toJson().contains("definition"));

    // The repository's definition shadows the others, and the clash is named.
    const DiscoveredAutomationDefinition* sync = findDiscoveredDefinition(found, " Sync ");
    // The lookup trims the id and ignores case, and the first match in root order wins.
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->definition.name, "Repo Sync");
    EXPECT_EQ(findDiscoveredDefinition(found, "  "), nullptr);
    // The three are `sync` in the repository, `sync` in the tree root and `SYNC` in the
    // application folder, so the count ignores case too.
    EXPECT_EQ(duplicateDefinitionIdWarning(found, "sync"),
              QString("Definition id `sync` is declared by 3 discovered files; using `%1`.").arg(automation + "/b.automation.json"));
    EXPECT_EQ(duplicateDefinitionIdWarning(found, "deep"), "");

    // The same folder given as repository and as tree root is walked once: five files there and
    // one in the application folder make 6. After the removal the count drops to 5, so results are
    // read from disk each time.
    EXPECT_EQ(discoverAutomationDefinitions(repo, repo).size(), 6);
    QFile::remove(automation + "/automation.json");
    EXPECT_EQ(discoverAutomationDefinitions(repo, repo).size(), 5);
    EXPECT_EQ(automationSearchRoots(" ", ""), QStringList({automationDefinitionsRootPath()}));
    // A trailing slash doesn't make a second root: the repository folder and the application
    // folder are the two.
    EXPECT_EQ(automationSearchRoots(repo, repo + "/").size(), 2);
}

TEST_F(AutomationStoreTest, StatusDocumentAndListing) {
    const QString repo = home->folder("repo");
    write(repo + "/.brantel/automation/hello.automation.json", definition("hello"));
    // The missing name is an error and makes the file invalid; the empty node list is just a
    // warning.
    write(repo + "/.brantel/automation/sub/automation.json", R"({"id":"noname","nodes":[]})");
    const QList<DiscoveredAutomationDefinition> found = discoverAutomationDefinitions(repo, "");
    const QJsonObject status = automationStatusJson(found, repo, "");
    EXPECT_EQ(status.value("selected_repo_path"), QJsonValue(repo));
    // A blank path is written as null and not as an empty string.
    EXPECT_EQ(status.value("tree_root_path"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(status.value("discovered_definitions"), QJsonValue(2));
    EXPECT_EQ(status.value("valid_definitions"), QJsonValue(1));
    EXPECT_EQ(status.value("invalid_definitions"), QJsonValue(1));
    // Has to match the size of the action catalog, so adding an action changes this number.
    EXPECT_EQ(status.value("registered_actions"), QJsonValue(10));
    EXPECT_EQ(status.value("phase"), QJsonValue("4B"));
    EXPECT_EQ(status.value("search_roots").toArray(),
              QJsonArray({repo + "/.brantel/automation", automationDefinitionsRootPath()}));
    EXPECT_EQ(status.value("run_artifacts").toObject(), automationRunLayout(""));
    EXPECT_EQ(discoveredDefinitionsToJson(found).size(), 2);

    const QStringList lines = automationDefinitionsText(found, repo, "").split('\n');
    EXPECT_EQ(lines[5], "Definitions    : 2 total, 1 valid, 1 invalid");
    EXPECT_EQ(lines[7], "Runner Mode    : local JSON + Ez MVP");
    // An entry without a name is listed by its file name, and an invalid one shows its messages in
    // place of backend, nodes and safety.
    EXPECT_EQ(lines.mid(13), QStringList({"Definitions:", "- Name (hello) [valid]",
                                          "  Path    : " + repo + "/.brantel/automation/hello.automation.json",
                                          "  Backend : json", "  Nodes   : 1", "  Safety  : guarded",
                                          "- automation.json [invalid]",
                                          "  Path    : " + repo + "/.brantel/automation/sub/automation.json",
                                          "  Warnings: nodes: The workflow has no nodes yet.",
                                          "  Errors  : name: Automation definitions require a non-empty `name`."}));
    const QString none = automationDefinitionsText({}, "", "");
    EXPECT_TRUE(none.endsWith(QString("\nNo automation definitions were discovered yet.\nPlace `*.automation.json` or "
                                      "`*.automation.flow` files under a `.brantel/automation` folder or `%1`.")
                                  .arg(automationDefinitionsRootPath())));
}

TEST_F(AutomationStoreTest, TargetsByIdOrPath) {
    // A slash of either kind or a known file ending makes the target a path. Case and outer spaces
    // don't matter, as in `prog.D `, while a dot alone, as in `sync.all`, still leaves an id.
    const struct {
        const char* target;
        bool path;
    } rows[] = {{"sync", false}, {"a/b", true}, {"a\\b", true}, {"x.JSON", true}, {"x.Flow", true},
                {"prog.ez", true}, {"prog.D ", true}, {"sync.all", false}};
    for (const auto& row : rows)
        EXPECT_EQ(isAutomationPathTarget(row.target), row.path) << row.target;

    const QString repo = home->folder("repo");
    const QString cwd = home->folder("cwd");
    // The current directory belongs to the whole process, so it is put back at the end. The checks
    // in between are EXPECTs, which carry on after a failure, so that the last line is reached.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd);
    write(cwd + "/only-here.automation.json", definition("here"));
    write(repo + "/both.automation.json", definition("both"));
    write(cwd + "/both.automation.json", definition("both"));
    // A relative path is tried in the repository first and then in the current directory. If
    // neither has the file, the result is the repository path, or the current directory's when no
    // repository is given.
    EXPECT_EQ(resolveAutomationTargetPath(repo, "both.automation.json"), repo + "/both.automation.json");
    EXPECT_EQ(resolveAutomationTargetPath(repo, "only-here.automation.json"), cwd + "/only-here.automation.json");
    EXPECT_EQ(resolveAutomationTargetPath(repo, "none.json"), repo + "/none.json");
    EXPECT_EQ(resolveAutomationTargetPath("", "none.json"), cwd + "/none.json");
    EXPECT_EQ(resolveAutomationTargetPath(repo, " /a//b/../c "), "/a/c");

    write(repo + "/.brantel/automation/bad.automation.json", R"({"id":"bad","name":"Bad","nodes":[{"id":"a"}]})");
    const QList<DiscoveredAutomationDefinition> found = discoverAutomationDefinitions(repo, "");
    QStringList errors;
    AutomationDefinition loaded;
    AutomationValidation validation;
    QString resolved;
    EXPECT_FALSE(loadAutomationTarget(" ", found, repo, errors, loaded, validation, resolved));
    EXPECT_EQ(errors, QStringList({"An automation definition id or file path is required."}));
    // Cleared before each call, so that the next check sees just the errors of its own call.
    errors.clear();
    EXPECT_FALSE(loadAutomationTarget("BAD", found, repo, errors, loaded, validation, resolved));
    // The definition is filled in even though loading failed, so a caller can still show what was
    // read.
    EXPECT_EQ(loaded.id, "bad");
    EXPECT_EQ(errors, QStringList({"nodes[0]: Nodes require a non-empty `type`."}));
    errors.clear();
    EXPECT_FALSE(loadAutomationTarget("ghost", found, repo, errors, loaded, validation, resolved));
    EXPECT_EQ(errors, QStringList({"Automation definition `ghost` was not found."}));
    // An unknown id is also resolved as a relative path, and that path is reported although
    // nothing exists there.
    EXPECT_EQ(resolved, repo + "/ghost");
    errors.clear();
    // An error already in a validation makes a later parse return false, so the one case meant to
    // succeed needs its own object.
    AutomationValidation fresh;
    EXPECT_TRUE(loadAutomationTarget("only-here.automation.json", found, repo, errors, loaded, fresh, resolved));
    EXPECT_EQ(loaded.id, "here");
    QDir::setCurrent(previous);
}

TEST_F(AutomationStoreTest, EzFlowFilesGiveTheirFileChecksThenTheSceneChecks) {
    const QString dir = home->folder("flows");
    write(dir + "/bad.automation.flow", "[");
    write(dir + "/array.automation.flow", "[]");
    write(dir + "/ok.automation.flow", "{}");
    // The wording and offset come from Qt's parser, so the expected text is built from a parse of
    // the same bytes and not written out here.
    QJsonParseError parse{};
    QJsonDocument::fromJson("[", &parse);
    const std::pair<QString, QString> rows[] = {
        {dir + "/none.flow", "file: EzFlow file was not found."},
        {dir, QString("file: Unable to open `%1` for reading.").arg(dir)},
        {dir + "/bad.automation.flow",
         QString("json: JSON parse error in `%1`: %2 at offset %3.").arg(dir + "/bad.automation.flow", parse.errorString()).arg(parse.offset)},
        {dir + "/array.automation.flow", "json: EzFlow document root must be a JSON object."},
    };
    // The four rows stop at different stages: no file, a folder that can't be opened for reading,
    // broken JSON, and a root of the wrong kind. Each must give its one message and no scene
    // checks.
    for (const auto& [path, text] : rows) {
        AutomationDefinition loaded;
        AutomationValidation validation;
        EXPECT_FALSE(loadEzFlowDefinition(path, loaded, validation));
        EXPECT_EQ(validation.errorTexts(), QStringList({text}));
    }
    AutomationDefinition loaded;
    AutomationValidation validation;
    EXPECT_FALSE(loadEzFlowDefinition(dir + "/ok.automation.flow", loaded, validation));
    EXPECT_EQ(validation.errorTexts(), QStringList({"nodes: EzFlow root requires a `nodes` array.",
                                                    "connections: EzFlow root requires a `connections` array."}));

    AutomationDefinition named;
    named.id = " sync ";
    // A source path decides the export name, with its ending matched regardless of case. Without a
    // path the trimmed id is used in the current directory, and without either the name is
    // `workflow`.
    EXPECT_EQ(defaultEzFlowExportPath(named, "/a/b/x.Automation.json"), "/a/b/x.automation.flow");
    EXPECT_EQ(defaultEzFlowExportPath(named, ""), QDir::current().absoluteFilePath("sync.automation.flow"));
    EXPECT_EQ(defaultEzFlowExportPath(AutomationDefinition(), ""), QDir::current().absoluteFilePath("workflow.automation.flow"));
    EXPECT_EQ(defaultAutomationImportPath("/f/scene.automation.flow", named), "/f/scene.automation.json");
    // Nothing stands before the ending here, so the name becomes `workflow`, even though the
    // definition has the id `sync`.
    EXPECT_EQ(defaultAutomationImportPath("/f/.automation.flow", named), "/f/workflow.automation.json");
}

} // namespace

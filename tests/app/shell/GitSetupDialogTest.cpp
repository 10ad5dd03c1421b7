/*
 * Checks how the setup dialog finds git programs, picks and stores a choice, and how zip archives
 * are unpacked. Small shell scripts stand in for git, and PATH is narrowed to one folder so that a
 * system git is present or absent on demand. Dialog tests set PATH and the stored settings first,
 * since the dialog reads both while it is constructed, and then compare its widgets, its prompts
 * and the settings file on disk. Extraction tests build their own archives and inspect the folders
 * afterwards, including the places an entry must not reach.
 */
#include "GitSetupDialog.h"
#include "AppData.h"
#include "AppTestSupport.h"
#include "GitExecutable.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <zip.h>

#include <functional>
#include <optional>
#include <vector>

using namespace brantel;

namespace {

// Creates the parent folders, writes a shell script and makes it executable for its owner. The
// file is closed before anyone runs it, because Linux refuses to execute a file that is open for
// writing.
QString writeScript(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What "settings.json" holds on disk.
std::string savedSetting(const char* key) {
    // A separate document is loaded instead of asking settingsDocument, so a value that was set in
    // memory but not saved is not mistaken for a stored one.
    DicDocument saved;
    saved.load(Str((std::string(appDataFolder().c_str()) + "settings.json").c_str()));
    return saved.has(key) ? saved.getString(key, Str()).c_str() : "(absent)";
}

// Writes the entries in the given order and with their names unaltered, which lets tests store
// names such as "../x". An entry must be closed before the next one is opened. The function
// returns void because the ASSERT macros require it.
void writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& entries) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        // Empty content leaves an entry without data, which is how folder entries such as "docs/"
        // are made.
        if (!content.isEmpty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, content.constData(), static_cast<unsigned>(content.size())),
                      ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Returns relative paths, sorted because the iterator promises no order. Hidden files are
// included, but folders are not, so an empty folder goes unnoticed here.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class GitSetupDialogTest : public ::testing::Test {
protected:
    // A shipped git would change which choices are available, so its presence is a fatal failure,
    // after which GoogleTest skips the test body. The system script must be named "git" to be
    // found through PATH; the others are reached by full path.
    void SetUp() override {
        loadSettingsStores();
        ASSERT_FALSE(QFileInfo::exists(shippedGitPath())) << "these cases assume no shipped git";
        systemGit = writeScript(home.path() + "/system/git", "echo 'git version 9.9.9'");
        customGit = writeScript(home.path() + "/custom/mygit", "echo 'git version 2.40.1.custom'");
        brokenGit = writeScript(home.path() + "/custom/notgit", "echo hello");
    }
    // Replaces PATH with a single folder, so a git installed on the machine cannot be found. The
    // scripts still run, as they name /bin/sh in full and use only its built-in echo.
    void useSystemGit(bool present) {
        path.emplace("PATH", QFile::encodeName(home.folder(present ? "system" : "empty")));
    }
    // A null argument removes the key, so leftovers from an earlier loop pass do not count. The
    // result is saved at once, which brings the disk in line with memory.
    void settings(const char* select, const char* customPath, const char* gitPath) {
        for (auto [key, value] :
             {std::pair{"git_select", select}, {"custom_git_path", customPath}, {"git_path", gitPath}}) {
            if (value)
                settingsDocument.setString(key, Str(value));
            else
                settingsDocument.remove(Str(key));
        }
        settingsDocument.save();
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    std::optional<test::EnvGuard> path;
    QString systemGit, customGit, brokenGit;
};

// The text after "git version " is returned as it stands, suffix included. Other output, an empty
// path and a missing program all give an empty string.
TEST_F(GitSetupDialogTest, VersionProbeTakesOnlyAGitVersionLine) {
    EXPECT_EQ(GitSetupDialog::gitVersionOf(customGit), "2.40.1.custom");
    EXPECT_EQ(GitSetupDialog::gitVersionOf(brokenGit), "");
    EXPECT_EQ(GitSetupDialog::gitVersionOf(""), "");
    EXPECT_EQ(GitSetupDialog::gitVersionOf(home.path() + "/missing/git"), "");
    EXPECT_EQ(GitSetupDialog::customGitLabel(""), "Use Custom Git");
    EXPECT_EQ(GitSetupDialog::customGitLabel("1.2"), "Use Custom Git (Version: 1.2)");
}

// A probe that hangs is killed after its 5-second limit.
TEST_F(GitSetupDialogTest, VersionProbeGivesUpOnAHangingProgram) {
    // exec replaces the shell with sleep, so killing the started process ends the sleep itself and
    // leaves no child behind. PATH is not narrowed in this test because sleep has to be found.
    const QString hanging = writeScript(home.path() + "/custom/hang", "exec sleep 30");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(GitSetupDialog::gitVersionOf(hanging), "");
    // The bound leaves 4 seconds of slack above the limit, yet stays far below the 30 seconds the
    // script would take.
    EXPECT_LT(timer.elapsed(), 9000);
}

TEST_F(GitSetupDialogTest, OpeningChecksTheStoredOrFirstAvailableChoice) {
    struct Case {
        const char* name;
        bool systemGitPresent;
        const char* select;
        const char* customPath;
        const char* gitPath;
        const char* checked; // bundled, system, custom, download, optout
        bool advancedVisible;
    };
    const QByteArray custom = customGit.toUtf8();
    // A stored choice that cannot be used gives way to an available one: "System" without a system
    // git falls to custom because a custom path is set, and with nothing available download is
    // checked. Reached that way, download leaves the advanced choices hidden, while a stored
    // "Download" or "OptOut" shows them.
    const std::vector<Case> cases = {
        {"no git anywhere", false, "Bundled", nullptr, nullptr, "download", false},
        {"unknown value, system git", true, "Whatever", nullptr, nullptr, "system", false},
        {"system stored but none found", false, "System", custom.constData(), nullptr, "custom", false},
        {"opt out", true, "OptOut", nullptr, nullptr, "optout", true},
        {"download", true, "Download", nullptr, nullptr, "download", true},
        {"custom", true, "Custom", custom.constData(), "git", "custom", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useSystemGit(c.systemGitPresent);
        settings(c.select, c.customPath, c.gitPath);
        GitSetupDialog dialog(nullptr);
        const std::vector<std::pair<const char*, QRadioButton*>> choices = {
            {"bundled", dialog.bundledChoice()},
            {"system", dialog.systemChoice()},
            {"custom", dialog.customChoice()},
            {"download", dialog.downloadChoice()},
            {"optout", dialog.optOutChoice()}};
        for (const auto& [name, button] : choices)
            EXPECT_EQ(button->isChecked(), std::string(name) == c.checked) << name;
        EXPECT_EQ(dialog.systemChoice()->isEnabled(), c.systemGitPresent);
        EXPECT_EQ(dialog.systemChoice()->text(), c.systemGitPresent ? "Use System Git (Version: 9.9.9)"
                                                                    : "Use System Git (Version: Not Found)");
        EXPECT_EQ(dialog.bundledChoice()->text(), "Use Bundled Git (Version: Not Found)");
        // isHidden() reports the explicit state of the widget even though the dialog itself is
        // never shown.
        EXPECT_EQ(!dialog.downloadChoice()->isHidden(), c.advancedVisible);
        EXPECT_EQ(!dialog.optOutChoice()->isHidden(), c.advancedVisible);
        EXPECT_EQ(dialog.customPathField()->isHidden(), std::string(c.checked) != "custom");
        EXPECT_FALSE(dialog.advancedOptionsBox()->isEnabled());
    }
}

// The custom path falls back to git_path and is written back the moment the dialog opens.
TEST_F(GitSetupDialogTest, CustomChoiceWithoutItsPathTakesGitPathAndStoresItAtOnce) {
    useSystemGit(true);
    settings("Custom", nullptr, customGit.toUtf8().constData());
    // Nothing is clicked after construction, so the values read from disk below were stored by
    // opening the dialog.
    GitSetupDialog dialog(nullptr);
    EXPECT_TRUE(dialog.customChoice()->isChecked());
    EXPECT_EQ(dialog.customPathField()->text(), customGit);
    EXPECT_EQ(dialog.customChoice()->text(), "Use Custom Git (Version: 2.40.1.custom)");
    EXPECT_EQ(savedSetting("git_select"), "Custom");
    EXPECT_EQ(savedSetting("custom_git_path"), customGit.toStdString());
    EXPECT_EQ(savedSetting("git_path"), customGit.toStdString());
}

TEST_F(GitSetupDialogTest, CloseAppliesTheCheckedChoiceOrRefusesIt) {
    struct Case {
        const char* name;
        std::function<void(GitSetupDialog&)> choose;
        int result;
        const char* warning; // title of the refusal, or null
        const char* select;
        // Null here means that git_path is not checked, while "old" means the close must leave the
        // starting value alone.
        const char* gitPath; // "<system>" for the fake system git
    };
    const QByteArray broken = brokenGit.toUtf8();
    const std::vector<Case> cases = {
        {"system", [](GitSetupDialog& d) { d.systemChoice()->setChecked(true); }, QDialog::Accepted, nullptr,
         "System", "<system>"},
        {"broken custom",
         [&](GitSetupDialog& d) {
             d.customChoice()->setChecked(true);
             d.customPathField()->setText(brokenGit);
         },
         QDialog::Rejected, "Custom Git Not Valid", "Custom", "old"},
        {"bundled missing", [](GitSetupDialog& d) { d.bundledChoice()->setChecked(true); }, QDialog::Rejected,
         "Bundled Git Not Found", "Bundled", nullptr},
        {"download stores only the choice", [](GitSetupDialog& d) { d.downloadChoice()->setChecked(true); },
         QDialog::Accepted, nullptr, "Download", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useSystemGit(true);
        // The starting choice differs from the one each case makes, so a matching git_select
        // cannot be a leftover.
        settings("OptOut", nullptr, "old");
        prompts.shown.clear();
        GitSetupDialog dialog(nullptr);
        c.choose(dialog);
        dialog.closeButton()->click();
        EXPECT_EQ(dialog.result(), c.result);
        if (c.warning) {
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown[0].title, c.warning);
        } else {
            EXPECT_TRUE(prompts.shown.isEmpty());
        }
        // The choice is stored even when the close is refused: the broken custom case ends with
        // "Custom" saved beside the old git_path.
        EXPECT_EQ(savedSetting("git_select"), c.select);
        if (c.gitPath) {
            EXPECT_EQ(savedSetting("git_path"), std::string(c.gitPath) == "<system>"
                                                    ? systemGit.toStdString()
                                                    : std::string(c.gitPath));
        }
    }
}

TEST_F(GitSetupDialogTest, ExtractionCreatesMissingFoldersAndReportsProgress) {
    const QString archivePath = home.path() + "/source.zip";
    // "src/deep/" has no entry of its own, so extraction must create it from the file's path.
    // "docs/" comes as an explicit folder entry.
    writeZip(archivePath,
             {{"src/deep/a.txt", "alpha"}, {"docs/", {}}, {"docs/b.txt", "beta"}, {"top.txt", "t"}});
    const QString destination = home.folder("out");
    unzFile archive = unzOpen64(QFile::encodeName(archivePath).constData());
    ASSERT_NE(archive, nullptr);
    QProgressBar progress;
    EXPECT_TRUE(extractZipArchive(archive, destination, &progress));
    unzClose(archive);
    EXPECT_EQ(filesBelow(destination), QStringList({"docs/b.txt", "src/deep/a.txt", "top.txt"}));
    QFile a(destination + "/src/deep/a.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "alpha");
    // Progress counts entries, not files: the folder entry makes it 4 although three files are
    // written.
    EXPECT_EQ(progress.maximum(), 4);
    EXPECT_EQ(progress.value(), 4);
}

// An entry that would leave the chosen folder refuses the whole archive before anything is written.
TEST_F(GitSetupDialogTest, ExtractionRefusesEntriesThatLeaveTheFolder) {
    // "a/../../x" goes one level down and two up, so it ends above the folder although it does not
    // start with "..". Drive-letter names are refused on systems without drives too.
    for (const char* bad : {"../x", "a/../../x", "/tmp/abs-entry", "C:/x", "C:x"}) {
        SCOPED_TRACE(bad);
        // Hashing the name gives a folder name without slashes or dots, so each entry gets its own
        // root.
        const QString root = home.folder(QStringLiteral("refuse-%1").arg(qHash(QByteArray(bad))));
        const QString archivePath = root + "/bad.zip";
        // The harmless entry comes first, so checking names only while extracting would leave
        // first.txt behind.
        writeZip(archivePath, {{"first.txt", "1"}, {bad, "escaped"}});
        // The destination lies two levels below root, so a file written through "../x" would land
        // in root/inner, where the listing below finds it.
        const QString destination = root + "/inner/out";
        QDir().mkpath(destination);
        unzFile archive = unzOpen64(QFile::encodeName(archivePath).constData());
        ASSERT_NE(archive, nullptr);
        EXPECT_FALSE(extractZipArchive(archive, destination, nullptr));
        unzClose(archive);
        EXPECT_EQ(filesBelow(root), QStringList({"bad.zip"}));
        // An absolute name would land outside root, where that listing cannot see it.
        EXPECT_FALSE(QFileInfo::exists("/tmp/abs-entry"));
    }
}

// A link already in the folder does not carry a write outside it: no file and no folder.
TEST_F(GitSetupDialogTest, ExtractionDoesNotFollowALinkOutOfTheFolder) {
    // The names cover a file directly behind the link, a file in a new subfolder, and folder
    // entries one and two levels deep.
    for (const char* entry : {"link/evil.txt", "link/sub/f", "link/sub/", "link/a/b/"}) {
        SCOPED_TRACE(entry);
        const QString root = home.folder(QStringLiteral("link-%1").arg(qHash(QByteArray(entry))));
        const QString outside = root + "/outside";
        const QString destination = root + "/linked";
        ASSERT_TRUE(QDir().mkpath(outside) && QDir().mkpath(destination));
        ASSERT_TRUE(QFile::link(outside, destination + "/link"));
        const QString archivePath = root + "/link.zip";
        writeZip(archivePath, {{entry, QByteArray(entry).endsWith('/') ? QByteArray() : QByteArray("x")}});
        unzFile archive = unzOpen64(QFile::encodeName(archivePath).constData());
        ASSERT_NE(archive, nullptr);
        EXPECT_FALSE(extractZipArchive(archive, destination, nullptr));
        unzClose(archive);
        // Folders and hidden entries are listed as well, because a folder created behind the link
        // already counts as a write outside.
        EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

} // namespace

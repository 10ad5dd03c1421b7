/*
 * Drives the Git options dialog inside a temporary home folder and checks what a save writes to
 * that home's .gitconfig and to the program's own files. Most values are put in place with the git
 * command line before a dialog is constructed, because its widgets are expected to show them at
 * once. A test then changes widgets, clicks Save and reads the keys back through git, so git
 * itself judges the result. The recorded prompts show which notices and errors the user saw.
 */
#include "GitOptionsDialog.h"
#include "AppData.h"
#include "AppTestSupport.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

#include <git2.h>

#include <functional>
#include <optional>
#include <vector>

using namespace brantel;

namespace {

// libgit2 reads the temporary home's .gitconfig, the same file `git config --global` uses.
class GitOptionsDialogTest : public ::testing::Test {
protected:
    // libgit2 must be initialised before its options are set. Pointing the search levels at the
    // temporary folder keeps the machine's own git configuration out of the results.
    void SetUp() override {
        git_libgit2_init();
        const QByteArray folder = home.path().toUtf8();
        for (int level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL,
                          GIT_CONFIG_LEVEL_PROGRAMDATA})
            git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, folder.constData());
        loadSettingsStores();
    }
    void TearDown() override { git_libgit2_shutdown(); }

    void setGlobal(const char* key, const char* value) {
        const test::GitOutput out = test::runGit(home.path(), {"config", "--global", key, value});
        ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    }
    // A non-zero exit from git becomes nullopt, which keeps a missing key apart from one with an
    // empty value. Trimming drops the newline git prints after the value.
    std::optional<QString> global(const char* key) {
        const test::GitOutput out = test::runGit(home.path(), {"config", "--global", "--get", key});
        if (out.exitCode != 0)
            return std::nullopt;
        return out.out.trimmed();
    }
    // Finds the button by its visible text, so a renamed button makes this a no-op and the checks
    // after it fail. click() runs directly connected handlers before it returns, so callers can
    // read the results on the next line.
    static void save(GitOptionsDialog& dialog) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Save"))
                button->click();
    }
    QStringList shownTexts() const {
        QStringList texts;
        for (const auto& item : prompts.shown)
            texts << item.title + ": " + item.text;
        return texts;
    }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
};

// Only what the user changed reaches the git configuration; what the widgets cannot show
// exactly (compression 9, window 5, odd sizes, 32 threads) survives an untouched save.
TEST_F(GitOptionsDialogTest, SaveWritesOnlyTheKeysTheUserChanged) {
    struct Case {
        const char* name;
        std::function<void(GitOptionsDialog&)> change;
        std::vector<std::pair<const char*, const char*>> expected; // null: key absent
    };
    const std::vector<Case> cases = {
        {"untouched",
         [](GitOptionsDialog&) {},
         {{"core.compression", "9"},
          {"pack.window", "5"},
          {"pack.threads", "32"},
          {"pack.windowMemory", "1000"},
          {"pack.depth", nullptr},
          {"pack.useBitmaps", nullptr},
          {"brantel.buffersize", nullptr}}},
        {"window memory and delta cache in MiB",
         [](GitOptionsDialog& d) {
             // 2048 MiB is 2048 * 1048576 = 2147483648 bytes, one more than a signed 32-bit
             // integer holds, so the conversion needs a wider type. The cache limit counts in KiB:
             // 3 * 1024 = 3072.
             d.windowMemoryBox()->setValue(2048);
             d.deltaCacheSizeBox()->setValue(1024);
             d.deltaCacheLimitBox()->setValue(3);
         },
         {{"pack.windowMemory", "2147483648"},
          {"pack.deltaCacheSize", "1073741824"},
          {"pack.deltaCacheLimit", "3072"},
          {"core.compression", "9"},
          {"pack.window", "5"}}},
        {"delta compression off",
         [](GitOptionsDialog& d) { d.deltaCompressionBox()->setChecked(false); },
         {{"pack.window", "0"}, {"core.compression", "9"}}},
        {"delta compression off and pack window changed",
         [](GitOptionsDialog& d) {
             // Switching delta compression off alone writes a window of 0, but an edited window
             // value wins: 20 is stored here.
             d.deltaCompressionBox()->setChecked(false);
             d.packWindowBox()->setValue(20);
         },
         {{"pack.window", "20"}}},
        {"compression toggled twice, bitmaps and depth set",
         [](GitOptionsDialog& d) {
             // Two toggles end in the state the box started in, yet the key goes from 9 to -1.
             // Touching the box counts as a change.
             d.compressionBox()->setChecked(false);
             d.compressionBox()->setChecked(true);
             d.useBitmapsBox()->setChecked(true);
             d.packDepthBox()->setValue(50);
             d.bufferSizeBox()->setValue(64);
         },
         {{"core.compression", "-1"},
          {"pack.useBitmaps", "1"},
          {"pack.depth", "50"},
          {"brantel.buffersize", "64"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a fresh file keeps keys written by an earlier case from satisfying or
        // spoiling a later one.
        QFile::remove(home.path() + "/.gitconfig");
        setGlobal("core.compression", "9");
        setGlobal("pack.window", "5");
        setGlobal("pack.threads", "32");
        setGlobal("pack.windowMemory", "1000");
        GitOptionsDialog dialog(nullptr);
        // The stored 32 shows as 16, so a save that simply copied widget values would write 16.
        // The untouched case checks that 32 stays.
        EXPECT_EQ(dialog.threadsBox()->value(), 16);
        EXPECT_EQ(dialog.packWindowBox()->value(), 5);
        EXPECT_TRUE(dialog.deltaCompressionBox()->isChecked());
        c.change(dialog);
        save(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        for (const auto& [key, value] : c.expected) {
            const std::optional<QString> actual = global(key);
            // The placeholder gives a readable message when an expected key is missing.
            if (value)
                EXPECT_EQ(actual.value_or("(absent)").toStdString(), value) << key;
            else
                EXPECT_FALSE(actual.has_value()) << key << " = " << actual->toStdString();
        }
    }
}

TEST_F(GitOptionsDialogTest, SizesAreShownInTheirWidgetUnits) {
    // Most sizes are divided by 1048576, the cache limit by 1024: 3145728 / 1048576 = 3 and 4096 /
    // 1024 = 4. A compression level of 0 shows as an unchecked box.
    setGlobal("pack.windowMemory", "3145728");
    setGlobal("pack.deltaCacheSize", "2097152");
    setGlobal("pack.deltaCacheLimit", "4096");
    setGlobal("pack.bigFileThreshold", "536870912");
    setGlobal("pack.useBitmaps", "true");
    setGlobal("core.compression", "0");
    GitOptionsDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowMemoryBox()->value(), 3);
    EXPECT_EQ(dialog.deltaCacheSizeBox()->value(), 2);
    EXPECT_EQ(dialog.deltaCacheLimitBox()->value(), 4);
    EXPECT_EQ(dialog.bigFileThresholdBox()->value(), 512);
    EXPECT_TRUE(dialog.useBitmapsBox()->isChecked());
    EXPECT_FALSE(dialog.compressionBox()->isChecked());

    // isHidden() is used because the dialog is never shown: isVisible() would be false for its
    // children in both states.
    EXPECT_TRUE(dialog.advancedArea()->isHidden());
    EXPECT_EQ(dialog.advancedToggle()->text(), QString(QChar(0xF078)));
    dialog.advancedToggle()->click();
    EXPECT_FALSE(dialog.advancedArea()->isHidden());
    EXPECT_EQ(dialog.advancedToggle()->text(), QString(QChar(0xF077)));
}

// The program's own file: defaults and a notice while it is missing, then the saved values;
// git keys override it, missing git keys leave its values. Cancel writes nothing.
TEST_F(GitOptionsDialogTest, OwnSettingsFileRoundTripsAndCancelWritesNothing) {
    {
        GitOptionsDialog dialog(nullptr);
        EXPECT_EQ(shownTexts(), QStringList{"Info: No previous Git settings found, using defaults."});
        EXPECT_TRUE(dialog.compressionBox()->isChecked());
        EXPECT_EQ(dialog.threadsBox()->value(), 1);
        EXPECT_EQ(dialog.engineBox()->currentText(), "Git");
        dialog.reject();
    }
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(GitOptionsDialog::settingsFilePath().c_str())));
    EXPECT_FALSE(QFile::exists(home.path() + "/.gitconfig"));

    prompts.shown.clear();
    {
        GitOptionsDialog dialog(nullptr);
        dialog.threadsBox()->setValue(4);
        dialog.engineBox()->setCurrentText("libgit2");
        dialog.experimentalBox()->setChecked(true);
        save(dialog);
        // The settings file is still missing when this dialog opens, so the notice can come first
        // and only the last message is compared.
        EXPECT_EQ(shownTexts().last(), "Settings Saved: Your Git options have been successfully saved.");
    }
    EXPECT_EQ(global("pack.threads").value_or(""), "4");
    // With the git keys gone, the 4 threads expected below have to come from the program's own
    // file.
    QFile::remove(home.path() + "/.gitconfig");
    settingsDocument.load(Str((std::string(appDataFolder().c_str()) + "settings.json").c_str()));
    EXPECT_EQ(std::string(settingsDocument.getString("experimental_features", Str()).c_str()), "Enable");

    prompts.shown.clear();
    GitOptionsDialog reopened(nullptr);
    EXPECT_TRUE(prompts.shown.isEmpty()) << shownTexts().join("; ").toStdString();
    EXPECT_EQ(reopened.threadsBox()->value(), 4);
    EXPECT_EQ(reopened.engineBox()->currentText(), "libgit2");
    EXPECT_TRUE(reopened.experimentalBox()->isChecked());
}

// A store that cannot be written is a failed save: the user is told what failed and never
// reads "successfully saved".
TEST_F(GitOptionsDialogTest, AFailedWriteIsReportedInsteadOfSuccess) {
    struct Case {
        const char* name;
        std::function<void()> breakStore;
        const char* expectedPart;
    };
    const QString ownFile = QString::fromUtf8(GitOptionsDialog::settingsFilePath().c_str());
    const std::vector<Case> cases = {
        // Another git holds the configuration's lock.
        {"git configuration locked",
         [this] {
             // The key is set before the lock appears, because git config takes the same lock and
             // would fail. The stored 2 differs from the 4 chosen later.
             setGlobal("pack.threads", "2");
             // The QFile closes when the lambda ends, but the file stays on disk, and its
             // existence is what locks the configuration.
             QFile lock(home.path() + "/.gitconfig.lock");
             ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
         },
         "pack.threads: "},
        // The program's own file cannot be replaced.
        {"own settings file unwritable", [&ownFile] {
             // A directory takes the place of the settings file, so no file can be written under
             // that path.
             QFile::remove(ownFile);
             ASSERT_TRUE(QDir().mkpath(ownFile));
         }, "could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakStore();
        prompts.shown.clear();
        {
            GitOptionsDialog dialog(nullptr);
            dialog.threadsBox()->setValue(4);
            save(dialog);
        }
        const QString shown = shownTexts().join("; ");
        EXPECT_FALSE(shown.contains("successfully saved")) << shown.toStdString();
        ASSERT_FALSE(prompts.shown.isEmpty());
        EXPECT_EQ(prompts.shown.last().title, "Error");
        EXPECT_TRUE(prompts.shown.last().text.contains(c.expectedPart)) << shown.toStdString();
        QFile::remove(home.path() + "/.gitconfig.lock");
        QDir(ownFile).removeRecursively();
    }
}

} // namespace

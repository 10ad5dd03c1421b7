#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <git2.h>

#include <memory>

#include "AcknowledgmentsDialog.h"
#include "OpenSslHelpers.h"
#include "FirstLoginDialog.h"
#include "GitMainWindow.h"
#include "MainWindowForm.h"
#include "ProcessEnd.h"
#include "RecentProjectsWindow.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"

using brantel::test::ScriptedPrompts;

namespace {

template <typename T> QList<T*> topLevels() {
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<T*>(widget))
            found << candidate;
    return found;
}

// The rows of a component grid below its header, as "component|version|licence" (plain text).
QStringList gridRows(const QGridLayout* grid) {
    QStringList rows;
    for (int row = 1; row < grid->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column) {
            const auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, column)->widget());
            QString text = label->text();
            text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            cells << text;
        }
        rows << cells.join('|');
    }
    return rows;
}

class HelpMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000; // never during these tests
        GitMainWindow::setIntervalsForTesting(intervals);
        brantel::setProcessEndHook([](int) {});
        brantel::loadSettingsStores();
        git_libgit2_version(&major, &minor, &revision);
    }
    void TearDown() override {
        GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals());
        brantel::setProcessEndHook({});
    }

    ScriptedPrompts prompts;
    int major = 0, minor = 0, revision = 0;
};

TEST_F(HelpMenuTest, AboutListsTheVersionsWithOpenSslAndQtOnOneLine) {
    GitMainWindow window;
    window.form()->actionAbout->trigger();

    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("About"));
    const QStringList lines = prompts.shown[0].text.split('\n');
    ASSERT_EQ(lines.size(), 7) << prompts.shown[0].text.toStdString();
    EXPECT_FALSE(lines[0].isEmpty());
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_EQ(
        lines[2],
        QStringLiteral("libgit2 version : major %1 minor %2 rev %3").arg(major).arg(minor).arg(revision));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("libssh2 version: 1."))) << lines[3].toStdString();
    EXPECT_EQ(lines[4],
              QString::fromUtf8(brantel::publish::openssl_version().c_str()) + QStringLiteral("Qt ") +
                  QString::fromLatin1(qVersion()));
    EXPECT_EQ(lines[5],
              QStringLiteral("Llama.cpp gguf-v0.4.0-3477-ga800ae46 Wed Feb 26 15:26:52 2025 +0100"));
    EXPECT_EQ(lines[6], QStringLiteral("See Help/Acknowledgments for license details"));
}

TEST_F(HelpMenuTest, AcknowledgmentsListTheComponentsAndStayChildrenOfTheWindow) {
    GitMainWindow window;
    window.form()->actionAcknowledgments->trigger();
    window.form()->actionAcknowledgments->trigger();

    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("exec"));
    const auto dialogs = window.findChildren<brantel::AcknowledgmentsDialog*>();
    ASSERT_EQ(dialogs.size(), 2);
    const brantel::AcknowledgmentsDialog* dialog = dialogs[0];
    EXPECT_EQ(dialog->size(), QSize(800, 650));

    const auto grids = dialog->findChildren<QGridLayout*>();
    ASSERT_EQ(grids.size(), 2);
    const QStringList thirdParty = gridRows(grids[0]);
    ASSERT_EQ(thirdParty.size(), 10);
    const QStringList expected = {
        "QT|" + QString::fromLatin1(qVersion()) + "|GNU Lesser General Public License v3.0",
        "", // FFmpeg: checked below, it follows the library
        "libpng|1.6.24|libpng License",
        "OpenSSL|" + QString::fromUtf8(brantel::publish::openssl_version().c_str()) +
            "|OpenSSL License and SSLeay License",
        "", // libssh2: follows the library
        "libjpeg|80|libjpeg License",
        "mariadb|10.5.5|GNU Lesser General Public License v2.1",
        QStringLiteral("libgit2|%1.%2.%3|GNU General Public License v2.0 with linking exception")
            .arg(major)
            .arg(minor)
            .arg(revision),
        "zlib|1.1.3|zlib License",
        "Llama.cpp|gguf-v0.4.0-3477-ga800ae46 Date: Wed Feb 26 15:26:52 2025 +0100|MIT License",
    };
    for (int i = 0; i < expected.size(); ++i) {
        if (!expected[i].isEmpty()) {
            EXPECT_EQ(thirdParty[i], expected[i]) << i;
        }
    }
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^ffmpeg\\|AV using ffmpeg version : Lavu\\d+\\.\\d+\\.\\d+\\n\\|GNU "
                                   "Lesser General Public License v2\\.1$"))
                    .match(thirdParty[1])
                    .hasMatch())
        << thirdParty[1].toStdString();
    EXPECT_TRUE(thirdParty[4].startsWith(QStringLiteral("libSSH2|libssh2 version: 1.")))
        << thirdParty[4].toStdString();
    EXPECT_EQ(gridRows(grids[1]).size(), 4);
    for (const QString& row : gridRows(grids[1]))
        EXPECT_TRUE(row.endsWith(QStringLiteral("|Commercial License"))) << row.toStdString();

    // The component cells are links that open in the browser.
    const auto* qtCell = qobject_cast<QLabel*>(grids[0]->itemAtPosition(1, 0)->widget());
    EXPECT_TRUE(qtCell->openExternalLinks());
    EXPECT_TRUE(qtCell->text().startsWith(QStringLiteral("<a href=\"https://")));
}

TEST_F(HelpMenuTest, QuickStartGuideIsOneWindowUntilClosedForGood) {
    // Earlier windows of this program may have left guides of their own behind.
    const auto before = topLevels<brantel::FirstLoginDialog>();
    const auto added = [&before] {
        QList<brantel::FirstLoginDialog*> found;
        for (brantel::FirstLoginDialog* guide : topLevels<brantel::FirstLoginDialog>())
            if (!before.contains(guide))
                found << guide;
        return found;
    };
    GitMainWindow window;
    window.form()->actionQuick_Start_Guide->trigger();
    ASSERT_EQ(added().size(), 1);
    brantel::FirstLoginDialog* guide = added()[0];
    EXPECT_EQ(guide->parentWidget(), nullptr);
    EXPECT_EQ(guide->size(), QSize(820, 720));
    EXPECT_TRUE(guide->isVisible());

    guide->close();
    window.form()->actionQuick_Start_Guide->trigger();
    EXPECT_EQ(added(), QList<brantel::FirstLoginDialog*>({guide}));
    EXPECT_TRUE(guide->isVisible());

    window.closeUserGuide();
    EXPECT_TRUE(added().isEmpty());
}

TEST_F(HelpMenuTest, RecentProjectListEntryOpensTheRecentProjectsWindow) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        QFile file(QStringLiteral("recent_projects.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"repoPath": "/work/a"}])");
    }
    GitMainWindow window;
    window.populateRecentMenu();
    QMenu* menu = window.form()->actionOpen_Recent->menu();
    ASSERT_NE(menu, nullptr);
    menu->actions().last()->trigger();
    QDir::setCurrent(previous);

    const auto windows = topLevels<brantel::RecentProjectsWindow>();
    ASSERT_EQ(windows.size(), 1);
    std::unique_ptr<brantel::RecentProjectsWindow> owned(windows[0]);
    EXPECT_TRUE(owned->isVisible());
    EXPECT_EQ(owned->size(), QSize(1000, 900));
    EXPECT_EQ(owned->findChild<QTreeWidget*>()->topLevelItem(0)->text(0), QStringLiteral("/work/a"));
}

} // namespace

#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "FakeConnectionClock.h"
#include "GitTree.h"
#include "ScriptedPrompts.h"
#include "SecretFields.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TreeRows.h"

namespace brantel::test {

using brantel::tree::GitTree;

// A temporary home and application-data folder, a scripted prompts layer, and a work folder
// for the tree's roots.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Explorers built here never register with the collaboration server; nothing listens
        // on this port should anything still try.
        savedBaseUrl = brantel::collaborationServerBaseUrl;
        brantel::collaborationServerBaseUrl = "http://127.0.0.1:9";
        appData = home.appData(QStringLiteral("brantel_app_tree_tests"));
        brantel::recentPathsDocument.load(
            Vantorel::Str((appData + "/recent_paths.json").toUtf8().constData()));
        brantel::settingsDocument.load(Vantorel::Str((appData + "/settings.json").toUtf8().constData()));
        brantel::useServersProtection(brantel::serversDocument);
        brantel::serversDocument.load(Vantorel::Str((appData + "/servers.json").toUtf8().constData()));
        brantel::sessionDocument.load(Vantorel::Str((appData + "/session.json").toUtf8().constData()));
        root = QDir(home.folder(QStringLiteral("work"))).canonicalPath();
    }
    void TearDown() override {
        brantel::collaborationServerBaseUrl = savedBaseUrl;
        brantel::recentPathsDocument.clear();
        brantel::settingsDocument.clear();
        brantel::serversDocument.clear();
        brantel::sessionDocument.clear();
    }

    std::unique_ptr<Corvane> makeExplorer() { return std::make_unique<Corvane>(nullptr, false); }

    // Switches the tree to the root and waits for the deep scan and its end to finish.
    void scan(GitTree& tree, const QString& folder) {
        QString error;
        ASSERT_TRUE(tree.switchRoot(folder, &error)) << error.toStdString();
        auto* button = tree.findChild<QPushButton*>(QStringLiteral("pushButton"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.isDeepScanRunning() && button->isEnabled(); }, 20000))
            << button->text().toStdString();
        // The repository it opened is read on the explorers' workers.
        ASSERT_TRUE(everyRefreshEnded());
    }

    QTreeWidgetItem* rowOf(GitTree& tree, const QString& path) {
        QTreeWidgetItem* found = nullptr;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* row) {
            if (!found && row->text(brantel::tree::ColumnPath) == path)
                found = row;
            for (int i = 0; i < row->childCount(); ++i)
                walk(row->child(i));
        };
        QTreeWidget* widget = tree.treeWidget();
        for (int i = 0; i < widget->topLevelItemCount(); ++i)
            walk(widget->topLevelItem(i));
        return found;
    }

    brantel::test::TempHome home;
    brantel::test::ScriptedPrompts prompts;
    // Live listings of many repositories would wait 6 s between connects.
    brantel::test::FakeConnectionClock connectionClock;
    Vantorel::Str savedBaseUrl;
    QString appData;
    QString root;
};


} // namespace brantel::test

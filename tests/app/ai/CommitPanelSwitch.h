#pragma once

#include <QCoreApplication>
#include <QNetworkReply>
#include <QString>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

#include "CommitInspectorWidget.h"

namespace brantel::test {

// What a commit panel whose message is still asked for meets while it waits: it goes, or it
// shows another repository's changes (the explorer switched) with the user's own text typed.
inline void leaveTheAskingRepository(std::unique_ptr<brantel::ai::CommitInspectorWidget>& panel, bool deleted,
                                     const QString& other) {
    if (deleted) {
        panel.reset();
        return;
    }
    panel->clear();
    panel->showCommitEditor(true);
    panel->setDiffText(QStringLiteral("diff --git a/b.c b/b.c\n@@ -1 +1 @@\n-b\n+c\n"), other);
    panel->findChild<QTextEdit*>(QStringLiteral("textEditMessage"))->setPlainText("typed for the second repository");
}

// Waits until no answer can land in the panel any more: it is gone, or its commit button is back
// and none of its requests is in flight; then delivers what is still posted. A late answer lands
// only through a reply's end or a posted call, so the panel's state is then final.
inline bool waitUntilNoAnswerCanLand(const std::unique_ptr<brantel::ai::CommitInspectorWidget>& panel) {
    const bool settled = QTest::qWaitFor(
        [&] {
            if (!panel)
                return true;
            auto* commit = panel->findChild<QToolButton*>(QStringLiteral("toolButtonCommit"));
            return commit && commit->isEnabled() && panel->findChildren<QNetworkReply*>().isEmpty();
        },
        60000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return settled;
}

} // namespace brantel::test

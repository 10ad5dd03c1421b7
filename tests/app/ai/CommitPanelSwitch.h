#pragma once

#include <QString>
#include <QTextEdit>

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

} // namespace brantel::test

// What the shown revision graph labels and what git says, for the tests that follow the graph
// through the window.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <set>
#include <string>

#include "GUIGraph.h"
#include "GUIRevNode.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "Str.h"

namespace brantel::test {

inline QStringList rowTexts(QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// The reference labels the shown graph draws beside the commit's node.
inline std::set<std::string> labelsOf(const QString& commit)
{
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    std::set<std::string> labels;
    if (!graph)
        return labels;
    brantel::graph::GUIRevNode* node = nullptr;
    for (int i = 0; i < graph->childCount(); ++i) {
        auto* child = dynamic_cast<brantel::graph::GUIRevNode*>(graph->child(i));
        if (child && child->nodeKind == brantel::graph::GUIRevNode::CommitLabel &&
            commit.toStdString() == Vantorel::orEmpty(child->commitHash))
            node = child;
    }
    for (int i = 0; node && i < graph->childCount(); ++i) {
        auto* child = dynamic_cast<brantel::graph::GUIRevNode*>(graph->child(i));
        if (child && child->nodeKind == brantel::graph::GUIRevNode::ReferenceLabel && child->y() == node->y())
            labels.insert(Vantorel::orEmpty(child->text()));
    }
    return labels;
}

// What git says points at the commit, as the graph names it (without "refs/").
inline std::set<std::string> gitRefsAt(const QString& repo, const QString& commit)
{
    std::set<std::string> names;
    const QString out = brantel::test::runGit(repo, {"for-each-ref", "--points-at", commit, "--format=%(refname)"}).out;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        if (line != QStringLiteral("refs/stash"))
            names.insert(line.mid(5).toStdString());
    return names;
}

} // namespace brantel::test

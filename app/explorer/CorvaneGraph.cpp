// The explorer's side of the revision graph: the seams the graph calls (history walk, stash
// listing, commit count, the Skellan data and the clicks) and the marks that AI analyses and
// commit discussions set on its nodes.
#include "Corvane.h"

#include <QJsonObject>
#include <QJsonValue>

#include "GLWidget.h"
#include "GUIGraph.h"
#include "GUIRevNode.h"
#include "LoadingScreen.h"
#include "GraphHooks.h"
#include "HistoryWalk.h"
#include "Log.h"
#include "RevisionGraph.h"
#include "SkellanClient.h"
#include "Stash.h"

using Vantorel::Log;

namespace {

// Looks the explorer up at the time of the click, not when the hooks are installed. The result is
// null when there is no current explorer or it is not a Corvane, so callers check it.
Corvane* clickedExplorer()
{
    return qobject_cast<Corvane*>(brantel::graph::currentExplorer());
}

// The first node of that kind for the commit in the graph the host shows; null while the host
// shows the loading screens or nothing.
brantel::graph::GUIRevNode* graphNode(int kind, const QString& sha)
{
    GLWidget* host = brantel::graph::revisionGraphWidget();
    // A missing host and a host showing something other than a GUIGraph both end as null here and
    // leave through the check below.
    auto* graph = host ? dynamic_cast<brantel::graph::GUIGraph*>(host->getGUI()) : nullptr;
    // The loading screen is a GUIGraph too, but not the built graph.
    if (!graph || dynamic_cast<brantel::graph::LoadingScreen*>(graph))
        return nullptr;
    const QByteArray hash = sha.toUtf8();
    for (int i = 0; i < graph->childCount(); ++i) {
        // Only direct children of the graph are searched, and children that are not revision nodes
        // are skipped by the cast.
        auto* node = dynamic_cast<brantel::graph::GUIRevNode*>(graph->child(i));
        if (node && node->nodeKind == kind && node->commitHash == hash.constData())
            return node;
    }
    return nullptr;
}

} // namespace

// Fills the hook table that explorerHooks returns by reference. None of the lambdas captures this,
// so the hooks do not depend on the lifetime of the explorer that installed them.
void Corvane::installGraphHooks()
{
    brantel::graph::ExplorerHooks& hooks = brantel::graph::explorerHooks();
    // walkCommits doubles as the mark that the table is filled, so a further call changes nothing.
    // A hook added to this method must come after this check.
    if (hooks.walkCommits)
        return;
    hooks.walkCommits = [](git_repository* repo, int count) {
        return brantel::explorer::walkCommits(repo, count, false);
    };
    hooks.listStashes = [](git_repository* repo) { return brantel::explorer::listStashes(repo); };
    hooks.countCommits = [](const QString& path) { return brantel::explorer::countCommitsWithGit(path); };
    // A repository on a Skellan server: its status, history and references come from the server.
    hooks.skellanStatus = [](brantel::graph::SkellanBinding& binding, const Vantorel::Str& branch,
                             const Vantorel::Str& url, const Vantorel::Str& path) {
        // The lists change only when the server answered them.
        const auto toList = [](const std::vector<std::string>& files) {
            QStringList list;
            for (const std::string& file : files)
                list << QString::fromStdString(file);
            return list;
        };
        // The lists start with the binding's present files, so a fetch that leaves them alone
        // leads to the same files being written back below.
        QStringList added = toList(binding.added), deleted = toList(binding.deleted),
                    modified = toList(binding.modified), renamed = toList(binding.renamed),
                    untracked = toList(binding.untracked);
        const QString status = brantel::hosting::fetchSkellanStatus(binding.serverName, branch, url, path, added,
                                                                     deleted, modified, renamed, untracked);
        // Replaces the old content instead of appending, so repeated status calls do not pile up
        // duplicates.
        const auto fill = [](std::vector<std::string>& into, const QStringList& from) {
            into.clear();
            for (const QString& file : from)
                into.push_back(file.toStdString());
        };
        fill(binding.added, added);
        fill(binding.deleted, deleted);
        fill(binding.modified, modified);
        fill(binding.renamed, renamed);
        fill(binding.untracked, untracked);
        return status.toStdString();
    };
    hooks.skellanCommits = [](const Vantorel::Str& server, const Vantorel::Str& branch, int count,
                              const Vantorel::Str& url, const Vantorel::Str& path) {
        return brantel::hosting::fetchSkellanCommits(server, branch, count, url, path);
    };
    hooks.skellanRefLists = [](const Vantorel::Str& server, const Vantorel::Str& branch, const Vantorel::Str& url,
                               const Vantorel::Str& path, Vantorel::List<Vantorel::StrPair>& local,
                               Vantorel::List<Vantorel::StrPair>& remote) {
        brantel::hosting::fetchSkellanRefLists(server, branch, url, path, local, remote);
    };
    // The click hooks act on the current explorer. Without one, this hook logs a line, while the
    // two below do nothing.
    hooks.updateIndex = [] {
        if (Corvane* explorer = clickedExplorer())
            explorer->updateIndex();
        else
            Log::info("Graph click: no explorer to refresh the index\n");
    };
    hooks.openCommit = [](const std::string& hash) {
        if (Corvane* explorer = clickedExplorer())
            explorer->displayChangedFilesForCommit(hash.c_str());
    };
    hooks.openStash = [](const brantel::graph::Stash* stash) {
        if (Corvane* explorer = clickedExplorer())
            explorer->displayStash(stash);
    };
}

// Marks the commit's status icon according to the "security_status" field. Nothing happens when
// the graph is not shown or has no such node, and the result is not kept here for a graph built
// later.
void Corvane::aiAnalysis(QString sha, QJsonObject analysis)
{
    const QString status = analysis.value(QStringLiteral("security_status")).toString();
    brantel::graph::GUIRevNode* node = graphNode(brantel::graph::GUIRevNode::StatusIcon, sha);
    if (!node)
        return;
    // The comparison ignores case, so "High" and "high" take the same branch, while the node's
    // text keeps the spelling it arrived with. A word not listed, or the empty string from a
    // missing field, takes the last branch.
    const QString lower = status.toLower();
    if (lower == QLatin1String("critical") || lower == QLatin1String("high")) {
        node->statusGlyph = 0xF057;
        node->statusColor = Vantorel::Color(0.913f, 0.25f, 0.25f, 0.75f);
    } else if (lower == QLatin1String("warning") || lower == QLatin1String("medium")) {
        node->statusGlyph = 0xF071;
        node->statusColor = Vantorel::Color(0.98f, 1.0f, 0.188f, 0.75f);
    } else {
        node->statusGlyph = 0xF058;
        node->statusColor = Vantorel::Color(0.597f, 0.967f, 0.389f, 1.0f);
    }
    node->statusText = Vantorel::Str(status.toUtf8().constData());
    // The host is not checked again because graphNode has just found the node through it. Changing
    // the node's fields is followed by this request to repaint.
    brantel::graph::revisionGraphWidget()->update();
}

// Recolors the commit's chat icon and leaves its glyph and text alone. The unnamed flag is
// ignored.
void Corvane::chatUpdated(const QString& commitSha, bool, int newCount, bool shared)
{
    Log::debugf("Recieved Chat Update for %s: %d\n", commitSha.toUtf8().constData(), newCount);
    brantel::graph::GUIRevNode* node = graphNode(brantel::graph::GUIRevNode::ChatIcon, commitSha);
    if (!node)
        return;
    // The count is tested before shared: a count of 0 gets the first color even for a shared
    // discussion, while a count of 2 gets the second color if shared and the third if not.
    if (newCount <= 0)
        node->statusColor = Vantorel::Color(0.192f, 0.192f, 0.2f, 0.75f);
    else if (shared)
        node->statusColor = Vantorel::Color(0.7725f, 0.635f, 1.0f, 0.75f);
    else
        node->statusColor = Vantorel::Color(0.597f, 0.967f, 0.389f, 1.0f);
    brantel::graph::revisionGraphWidget()->update();
}

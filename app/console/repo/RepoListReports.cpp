/*
 * Renders branch, remote and stash lists as plain-text console pages, and stashes also as JSON.
 * The text functions share one shape: header() starts the lines, an empty list adds one sentence,
 * a loop adds the entries, and the lines are joined by newlines with none after the last. Callers
 * pass lists that are already read; nothing here opens a repository.
 */
#include "RepoListReports.h"

#include <QJsonObject>

#include "RepoStatusReports.h"
#include "UrlText.h"

namespace brantel::console {

namespace {

// The underline takes its length from the title: "Stashes" gets seven '='.
QStringList header(const QString& title, const RepoStatusSnapshot& snapshot)
{
    return {title, QString(title.size(), QLatin1Char('=')), QStringLiteral("Repo: ") + textOrDash(snapshot.repo_name)};
}

QString fromUtf8(const std::string& text)
{
    // Passing the size keeps text after an embedded NUL byte; bytes that are not valid UTF-8
    // become replacement characters.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString branchListText(const RepoStatusSnapshot& snapshot, const QList<ConsoleBranchEntry>& branches)
{
    QStringList lines = header(QStringLiteral("Branches"), snapshot);
    if (branches.isEmpty())
        lines.append(QStringLiteral("No local branches were found."));
    for (const ConsoleBranchEntry& branch : branches) {
        // Both markers are two characters wide, so the names line up whether or not a branch is
        // current.
        QString line = (branch.current ? QStringLiteral("* ") : QStringLiteral("  ")) + branch.name;
        if (!branch.upstream.isEmpty())
            line += QStringLiteral(" -> ") + branch.upstream;
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString remoteListText(const RepoStatusSnapshot& snapshot, const QList<ConsoleRemoteEntry>& remotes)
{
    QStringList lines = header(QStringLiteral("Remotes"), snapshot);
    if (remotes.isEmpty())
        lines.append(QStringLiteral("No remotes are configured."));
    for (const ConsoleRemoteEntry& remote : remotes) {
        lines.append((remote.isDefault ? QStringLiteral("* ") : QStringLiteral("  ")) + remote.name +
                     QStringLiteral("  ") + textOrDash(withoutUrlUserInfo(remote.url)));
    }
    return lines.join(QLatin1Char('\n'));
}

QString stashListText(const RepoStatusSnapshot& snapshot, const std::vector<explorer::Stash>& stashes)
{
    QStringList lines = header(QStringLiteral("Stashes"), snapshot);
    if (stashes.empty())
        lines.append(QStringLiteral("No stash entries were found."));
    for (const explorer::Stash& stash : stashes) {
        lines.append(QString::number(stash.index) + QStringLiteral("  ") + fromUtf8(stash.message));
        // The four-argument arg() fills all places in one pass, so a message or name that itself
        // holds "%4" is printed as it stands; chained arg() calls would substitute into it.
        lines.append(QStringLiteral("   Commit %1  Head %2  %3 <%4>")
                         .arg(shortCommitId(fromUtf8(stash.commitId)), shortCommitId(fromUtf8(stash.parentCommitId)),
                              fromUtf8(stash.committerName), fromUtf8(stash.committerEmail)));
    }
    return lines.join(QLatin1Char('\n'));
}

QJsonArray stashesToJson(const std::vector<explorer::Stash>& stashes)
{
    QJsonArray array;
    for (const explorer::Stash& stash : stashes) {
        // Ids go out whole here, where the text page cuts them to 8 characters; head_commit_id is
        // the parentCommitId that page labels "Head".
        QJsonObject object;
        object.insert(QStringLiteral("index"), stash.index);
        object.insert(QStringLiteral("message"), fromUtf8(stash.message));
        object.insert(QStringLiteral("stash_id"), fromUtf8(stash.stashId));
        object.insert(QStringLiteral("commit_id"), fromUtf8(stash.commitId));
        object.insert(QStringLiteral("head_commit_id"), fromUtf8(stash.parentCommitId));
        object.insert(QStringLiteral("commit_message"), fromUtf8(stash.commitMessage));
        object.insert(QStringLiteral("committer_name"), fromUtf8(stash.committerName));
        object.insert(QStringLiteral("committer_email"), fromUtf8(stash.committerEmail));
        array.append(object);
    }
    return array;
}

} // namespace brantel::console

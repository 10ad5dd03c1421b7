// Fetching the target remote and probing its live references.
#include "Corvane.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include <cstdio>
#include <string>

#include "BackgroundThreads.h"
#include "CorvaneForm.h"
#include "Log.h"
#include "Prompts.h"
#include "RemoteFetch.h"
#include "RemoteRefs.h"
#include "UrlText.h"

using Vantorel::Log;
using Vantorel::Str;

namespace {

// The remote boxes end with command entries, which are never remote names.
bool usableRemoteText(const QString& text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1String("Add Remote")) &&
           !text.startsWith(QLatin1String("Create Remote"));
}

} // namespace

QString Corvane::chosenRemoteName()
{
    QString remote;
    for (int i = comboRemotes.getCount() - 1; i >= 0 && remote.isEmpty(); --i) {
        QComboBox* box = comboRemotes.get(i);
        if (box && box->isVisible() && usableRemoteText(box->currentText().trimmed()))
            remote = box->currentText().trimmed();
    }
    if (remote.isEmpty())
        remote = QString::fromUtf8(targetRemote.c_str() ? targetRemote.c_str() : "").trimmed();
    if (remote.isEmpty() && usableRemoteText(ui->comboRemotes->currentText().trimmed()))
        remote = ui->comboRemotes->currentText().trimmed();
    for (int i = comboRemotes.getCount() - 1; i >= 0 && remote.isEmpty(); --i) {
        QComboBox* box = comboRemotes.get(i);
        if (box && usableRemoteText(box->currentText().trimmed()))
            remote = box->currentText().trimmed();
    }
    // "origin/main" names the remote origin; a leading '/' is part of the text.
    const int slash = remote.indexOf(QLatin1Char('/'));
    if (slash > 0)
        remote.truncate(slash);
    return remote;
}

void Corvane::fetch()
{
    if (isRemoteMode) {
        brantel::prompts().information(this, QStringLiteral("Skellan fetch"),
                                       QStringLiteral("Remote fetch on Skellan repository not implemented"));
        return;
    }
    const QString remote = chosenRemoteName();
    if (remote.isEmpty()) {
        brantel::prompts().critical(this, QStringLiteral("Fetch error"),
                                    QStringLiteral("Unable to fetch current remote is void!"));
        return;
    }
    const QByteArray name = remote.toUtf8();
    setTargetRemote(Str(name.constData()));
    if (!openRepo())
        return;
    QString failure;
    const bool fetched = brantel::remote::do_fetch(repository, name.constData(), &failure);
    // The refresh lists the remote's heads as the fetch found them, on a fresh connection.
    dropCachedConnection(remote);
    closeRepo();
    update();
    // The log alone would leave a failed fetch unnoticed; the reason is libgit2's, or the
    // program's for a refused host, certificate or login.
    if (!fetched)
        brantel::prompts().warning(this, QStringLiteral("Fetch error"),
                                   QStringLiteral("Fetching %1 failed: %2")
                                       .arg(brantel::withoutUrlUserInfo(remote), brantel::withoutUrlUserInfo(failure)));
}

Str Corvane::remoteHead(Str, Str branch)
{
    const std::string branchName = std::string("refs/heads/") + (branch.c_str() ? branch.c_str() : "");
    Str headId(""), branchId("");
    for (const Vantorel::StrPair& entry : remoteReferences) {
        if (entry.second == "HEAD" && headId.isEmpty())
            headId = entry.first;
        else if (entry.second == branchName.c_str() && branchId.isEmpty())
            branchId = entry.first;
    }
    if (!headId.isEmpty() && std::string(headId.c_str()) == (branchId.c_str() ? branchId.c_str() : "")) {
        std::printf("Everything looks good for remote head %s\n", headId.c_str());
        return headId;
    }
    return Str("");
}

bool Corvane::isRemoteListingRunning() const
{
    return remoteListingRunning->load();
}

void Corvane::lsremote()
{
    const QByteArray path = QFile::encodeName(ui->lineEditPath->text());
    const Str branch = targetBranch();
    // The listing waits for the spacing between connects and then for the connect itself, which a
    // silent remote holds until the connection manager gives up: it runs on a worker of its own,
    // which touches only its copies and the flag it shares. Its effect is the connection it
    // leaves in the cache and its log lines; one at a time is enough for that.
    if (remoteListingRunning->exchange(true)) {
        Log::info("lsremote: a listing of the remote is already running\n");
        return;
    }
    const bool started = Vantorel::BackgroundThreads::startDetached(
        [path, branch = std::string(branch.c_str() ? branch.c_str() : ""), running = remoteListingRunning] {
            brantel::remote::ls_remote_head(path.constData(), "origin", branch.c_str());
            running->store(false);
        });
    if (!started)
        remoteListingRunning->store(false);
}

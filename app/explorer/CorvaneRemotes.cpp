#include "Corvane.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>

#include <git2.h>

#include <string>
#include <vector>

#include "CorvaneForm.h"
#include "RemoteNames.h"
#include "SkellanClient.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "RepoHandles.h"
#include "UrlText.h"
#include "StrText.h"

using brantel::toQString;

using brantel::git::BranchIteratorHandle;
using brantel::git::ReferenceHandle;
using brantel::git::RemoteHandle;
using brantel::git::RepositoryHandle;
using Vantorel::Log;
using Vantorel::Str;

namespace {

std::string stdText(const Str& value)
{
    return value.c_str() ? std::string(value.c_str(), static_cast<size_t>(value.length())) : std::string();
}

// The configured URL of a remote, or "" when the remote does not exist or has none.
std::string urlOfRemote(git_repository* repo, const std::string& name)
{
    if (name.empty())
        return {};
    git_remote* rawRemote = nullptr;
    if (git_remote_lookup(&rawRemote, repo, name.c_str()) != 0 || !rawRemote)
        return {};
    RemoteHandle remote(rawRemote);
    const char* url = git_remote_url(remote.get());
    return url ? url : "";
}

// The remote that the local branch's upstream names, read from the branch's configuration
// (so remote names that contain '/' come out whole), or "" when it has no upstream.
std::string upstreamRemoteOf(git_repository* repo, const std::string& branch)
{
    if (branch.empty())
        return {};
    const std::string refName = "refs/heads/" + branch;
    git_buf remote = GIT_BUF_INIT;
    std::string name;
    if (git_branch_upstream_remote(&remote, repo, refName.c_str()) == 0 && remote.ptr)
        name.assign(remote.ptr, remote.size);
    git_buf_dispose(&remote);
    return name;
}

QStringList remoteNames(git_repository* repo)
{
    return brantel::remote::remoteNamesOf(repo);
}

QStringList localBranchesOnly(git_repository* repo)
{
    QStringList names;
    git_branch_iterator* rawIterator = nullptr;
    if (git_branch_iterator_new(&rawIterator, repo, GIT_BRANCH_LOCAL) != 0) {
        Log::warningf("Unable to list branches: %s\n", brantel::git::lastGitErrorMessage());
        return names;
    }
    BranchIteratorHandle iterator(rawIterator);
    git_reference* rawBranch = nullptr;
    git_branch_t type;
    while (git_branch_next(&rawBranch, &type, iterator.get()) == 0) {
        ReferenceHandle branch(rawBranch);
        const char* name = nullptr;
        if (git_branch_name(&name, branch.get()) == 0 && name)
            names << QString::fromUtf8(name);
    }
    return names;
}

void fillBox(QComboBox* box, const QStringList& names, const QStringList& commands, const QString& current)
{
    if (!box)
        return;
    box->clear();
    box->addItems(names);
    box->addItems(commands);
    const int index = current.isEmpty() ? -1 : static_cast<int>(names.indexOf(current));
    if (index >= 0)
        box->setCurrentIndex(index);
}


const QStringList remoteCommands = {QStringLiteral("Add Remote"), QStringLiteral("Create Remote")};
const QStringList branchCommands = {QStringLiteral("Add Branch")};

// Every box of the list and the form's own one, each emptied first.
void fillBoxes(QComboBox* own, const Vantorel::List<QComboBox*>& boxes, const QStringList& names,
               const QStringList& commands, const QString& current)
{
    fillBox(own, names, commands, current);
    for (QComboBox* box : boxes)
        if (box != own)
            fillBox(box, names, commands, current);
}

// The remote and branch boxes of a repository bound to a Skellan server, from the server's
// listings: local branches and the branch part of remote ones ("origin/main" gives main). A
// refresh replaces the entries, as for a local repository.
bool fillBoxesFromSkellanServer(Corvane& explorer, const Str& branch)
{
    const brantel::explorer::SkellanRepo& repo = explorer.currentRepo;
    QStringList local, remote, remotes;
    brantel::hosting::fetchSkellanBranches(toQString(repo.serverName), toQString(repo.serverUrl), toQString(repo.localPath),
                                           local, remote);
    brantel::hosting::fetchSkellanRemotes(toQString(repo.serverName), toQString(repo.serverUrl), toQString(repo.localPath),
                                          remotes);
    QStringList branches = local;
    for (const QString& name : remote)
        if (name.contains(QLatin1Char('/')))
            branches << name.section(QLatin1Char('/'), 1, 1);
    branches.removeDuplicates();
    remotes.removeDuplicates();
    for (int i = 0; i < branches.size(); ++i)
        Log::infof("Inserting branch [%d] '%s'\n", i, branches[i].toUtf8().constData());
    for (int i = 0; i < remotes.size(); ++i)
        Log::infof("Inserting remote [%d] '%s'\n", i, remotes[i].toUtf8().constData());
    fillBoxes(explorer.ui->comboBranches, explorer.comboBranches, branches, branchCommands, toQString(branch));
    fillBoxes(explorer.ui->comboRemotes, explorer.comboRemotes, remotes, remoteCommands,
              toQString(explorer.targetRemote));
    return !branches.isEmpty() || !remotes.isEmpty();
}

} // namespace

void Corvane::remoteUrl(Str branch)
{
    std::string url;
    if (isRemoteMode) {
        url = stdText(currentRepo.remote);
    } else if (openRepo()) {
        url = urlOfRemote(repository, upstreamRemoteOf(repository, stdText(branch)));
        if (url.empty())
            url = urlOfRemote(repository, stdText(targetRemote));
        closeRepo();
    }
    Log::infof("remote url %s\n", brantel::withoutUrlUserInfo(url).c_str());

    // Shown without user-info: a token in the URL stays in the configuration, off the screen.
    const QString shown = QString::fromStdString(brantel::withoutUrlUserInfo(url));
    ui->lineEditUrl->setText(shown);
    for (QLineEdit* field : lineEditUrls)
        if (field)
            field->setText(shown);
}

void Corvane::updateRemotes(Str path, Str branch)
{
    Log::info("***** Corvane::updateRemotes BEGIN\n");
    printInfo();

    // Refilling moves the boxes' current entries; their listeners (checkout, upstream
    // selection) must not take that for a user's choice.
    remoteSelectionSuppressed = true;
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(static_cast<size_t>(comboRemotes.getCount() + comboBranches.getCount()) + 2);
    blockers.emplace_back(ui->comboRemotes);
    blockers.emplace_back(ui->comboBranches);
    for (QComboBox* box : comboRemotes)
        if (box)
            blockers.emplace_back(box);
    for (QComboBox* box : comboBranches)
        if (box)
            blockers.emplace_back(box);

    if (isRemoteMode) {
        fillBoxesFromSkellanServer(*this, branch);
    } else {
        QStringList remotes;
        QStringList branches;
        // The path field's repository goes through the shared handle; any other path gets its own.
        const bool pathFieldRepository = path == repoPath();
        RepositoryHandle ownRepository;
        git_repository* repo = nullptr;
        if (pathFieldRepository) {
            if (openRepo())
                repo = repository;
        } else {
            ownRepository.reset(brantel::explorer::openRepository(path));
            repo = ownRepository.get();
        }
        if (repo) {
            remotes = remoteNames(repo);
            branches = localBranchesOnly(repo);
            if (pathFieldRepository)
                closeRepo();
        }

        fillBoxes(ui->comboRemotes, comboRemotes, remotes, remoteCommands, toQString(targetRemote));
        fillBoxes(ui->comboBranches, comboBranches, branches, branchCommands, toQString(branch));
    }

    blockers.clear();
    remoteSelectionSuppressed = false;
    Log::info("***** Corvane::updateRemotes END\n");
    printInfo();
}

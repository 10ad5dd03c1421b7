/*
 * Carries out the main window's menu, console and toolbar commands, mostly by passing them to the
 * current explorer, the tree or a dialog. Dialogs, docks and the scheduler are built on first need
 * and then reused, so callers go through their accessors. Work that outlives the call, such as a
 * branch switch or a server build, reports back through a callback that owns copies of what it
 * needs. updateConfig runs the deferred start: identity first, then the guide, the saved session
 * and the scheduler.
 */
#include "GitMainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QPointer>
#include <QStatusBar>

#include <cstdio>

#include "AgentChatWidget.h"
#include "AutomationIr.h"
#include "AutomationCatalog.h"
#include "CertificateManager.h"
#include "CommitIdentity.h"
#include "ConsoleDialog.h"
#include "BranchSwitch.h"
#include "Corvane.h"
#include "FirstLoginDialog.h"
#include "GitCredentials.h"
#include "GitTree.h"
#include "HistoryPublishingReviewDialog.h"
#include "List.h"
#include "Log.h"
#include "MainWindowForm.h"
#include "MergeBranchDialog.h"
#include "ProjectViewWindow.h"
#include "Prompts.h"
#include "RemoteCommandRunner.h"
#include "SchedulerDialog.h"
#include "SessionFile.h"
#include "SettingsStores.h"
#include "TimeUnit.h"
#include "StrText.h"
#include "Str.h"

using Vantorel::orEmpty;

using brantel::toQString;

using brantel::toStr;

using Vantorel::Log;
using Vantorel::Str;

namespace {

// An empty Str has no buffer; C interfaces get "" instead.
QString cleanedRepositoryPath(const Str& path)
{
    const QString trimmed = toQString(path).trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Gives one spelling per folder: "/work//repo/" and "/work/repo" both become "/work/repo".
    // openHistoryPublishingReview compares such paths as plain text to tell whether its dialog
    // already shows the repository.
    return QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
}

void setText(Vantorel::DicVar* variable, const Str& value)
{
    variable->reset();
    variable->setValue(value);
    variable->setType(Vantorel::GameVar::TypeStr);
}

// POSIX single quotes: nothing inside is special to the shell but the quote itself.
std::string shellQuoted(const char* text)
{
    std::string quoted("'");
    for (const char* p = text; *p; ++p) {
        // A quote cannot be escaped inside single quotes, so it ends the string, adds an escaped
        // quote and starts a new string: it's becomes 'it'\''s'.
        if (*p == '\'')
            quoted += "'\\''";
        else
            quoted += *p;
    }
    quoted += '\'';
    return quoted;
}

bool hasControlCharacter(const char* text)
{
    // Read as unsigned: where char is signed, the bytes of UTF-8 letters above 0x7f would be
    // negative, count as below 0x20 and get every non-ASCII folder name refused.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

} // namespace

// Forwarders to the current explorer; each does nothing without one.

void GitMainWindow::addFromFTP()
{
    if (Corvane* e = explorer())
        e->addFromFTP();
}

void GitMainWindow::addRemote()
{
    std::printf("add remote\n");
    if (Corvane* e = explorer())
        e->addRemote();
}

void GitMainWindow::clone()
{
    if (Corvane* e = explorer())
        e->clone();
}

void GitMainWindow::createBranch()
{
    if (Corvane* e = explorer())
        e->createBranch();
}

void GitMainWindow::devStats()
{
    if (Corvane* e = explorer())
        e->devStats();
}

void GitMainWindow::lsremote()
{
    if (Corvane* e = explorer())
        e->lsremote();
}

void GitMainWindow::popStash()
{
    if (Corvane* e = explorer())
        e->popStash();
}

void GitMainWindow::stash()
{
    if (Corvane* e = explorer())
        e->stash();
}

void GitMainWindow::showGitFsck()
{
    if (Corvane* e = explorer())
        e->gitFsck();
}

void GitMainWindow::showGitLog()
{
    if (Corvane* e = explorer())
        e->log();
}

void GitMainWindow::selectAdd()
{
    if (Corvane* e = explorer())
        selectAddRepository(e);
}

void GitMainWindow::init()
{
    Corvane* e = explorer();
    if (!e)
        return;
    // An empty path means nothing was added, so the tree gets no new entry.
    const QString path = selectAddRepository(e);
    if (!path.isEmpty())
        tree->addRepository(path);
}

void GitMainWindow::showConsoleLog()
{
    Corvane* e = explorer();
    if (!e || !e->consoleWindow)
        return;
    e->consoleWindow->show();
    e->consoleWindow->raise();
}

void GitMainWindow::openRemote()
{
    if (tree)
        tree->slectRemote();
}

void GitMainWindow::mergeBranch()
{
    Corvane* e = explorer();
    if (!e)
        return;
    brantel::views::MergeBranchDialog dialog(toQString(e->repoPath()), this);
    brantel::prompts().exec(&dialog);
    // The explorer is refreshed only if a merge was started; closing the dialog without one leaves
    // the view as it is.
    if (dialog.mergeStarted())
        e->update();
}

void GitMainWindow::push()
{
    const Str text = toStr(ui->comboRemotes_3->currentText());
    Vantorel::List<Str> parts;
    // Only the part before the first slash names the remote: "origin/main" pushes to "origin".
    text.split('/', parts);
    // An empty text gives an empty list: the list logs its bounds messages and yields "".
    const Str remote = parts.get(0);
    if (Corvane* e = explorer())
        pushToRemote(e, remote);
}

void GitMainWindow::branchChanged(int)
{
    const QString text = ui->comboBranches_3->currentText();
    Log::info(Str("* branch selection :") + toStr(text) + Str("\n"));
    Corvane* e = explorer();
    // These entries are actions, not branches. The function returns here even without an explorer,
    // so their text never reaches the switch below.
    if (text.startsWith(QLatin1String("Create Branch")) || text.startsWith(QLatin1String("Add Branch"))) {
        if (e)
            e->createBranch();
        return;
    }
    if (text.isEmpty() || !e)
        return;
    // A branch only origin has is fetched on a worker: the boxes come once the switch is done.
    const QString repositoryPath = toQString(e->repoPath());
    // The callback keeps its own copies of the branch text and the path, because the combo box or
    // the explorer's repository may have changed by the time the switch ends. A cancelled switch
    // shows no box at all.
    const QPointer<GitMainWindow> window(this);
    e->switchBranchThen(text, [window, text, repositoryPath](bool switched, bool cancelled, const QString& reason) {
        if (!window || cancelled)
            return;
        if (switched) {
            brantel::prompts().information(window, tr("Branch Switch"), tr("Successfully switched to branch: ") + text);
            // Only a switch that happened may change the tree's branch column and cache.
            if (window->tree)
                window->tree->setRepoBranch(repositoryPath, text);
        } else {
            brantel::prompts().critical(window, tr("Branch Switch Failed"),
                                        brantel::explorer::switchFailureText(text, reason));
        }
    });
}

void GitMainWindow::remoteSelectedChanged(int)
{
    const QString text = ui->comboRemotes_3->currentText();
    Log::info(Str("* remote selection :") + toStr(text) + Str("\n"));
    Corvane* e = explorer();
    if (!e)
        return;
    // The explorer hears of every selection, the "Create Remote" and "Add Remote" entries
    // included. The return below keeps those entries from refreshing the tree or being stored in
    // the session as the remote's name.
    e->remoteSelected(text);
    if (text.startsWith(QLatin1String("Create Remote")) || text.startsWith(QLatin1String("Add Remote")))
        return;
    QByteArray path(e->repoPath().c_str());
    tree->updateRepo(path.data());
    // The lambda holds text by reference, so it must run before updateSessionFile returns and must
    // not be stored for later.
    brantel::updateSessionFile(
        [&text](Vantorel::DicDocument& session) { session.setString("remoteName", toStr(text)); });
}

// Windows.

void GitMainWindow::showAgentChat()
{
    // Has to come first: the dock and the chat widget used below may not exist until this call has
    // made them.
    ensureAgentChatDock();
    const QString path = explorerRepositoryPath();
    // An empty path is passed on as well, so the chat does not stay on a repository that is no
    // longer selected; the status bar then asks for a selection.
    agentChatWidget->setRepositoryPath(path);
    agentChatDock->show();
    agentChatDock->raise();
    agentChatWidget->scrollToLatest();
    if (path.isEmpty())
        statusBar()->showMessage(tr("Select a repository before asking the repository analyst."), 6000);
    else
        statusBar()->showMessage(tr("Opened repository analyst for %1").arg(path), 5000);
}

void GitMainWindow::showHistoryPublishingReview()
{
    openHistoryPublishingReview();
}

// Keeps at most one review dialog per window, tied to one repository. Returns the shown dialog, or
// nullptr after telling the user why: no explorer, no local folder, or a dialog for another
// repository that cannot close yet.
brantel::publish::HistoryPublishingReviewDialog* GitMainWindow::openHistoryPublishingReview()
{
    Corvane* e = explorer();
    if (!e) {
        brantel::prompts().information(this, tr("No repository selected"),
                                       tr("Select a local repository before opening History Publishing Review."));
        return nullptr;
    }
    const QString path = cleanedRepositoryPath(e->repoPath());
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        brantel::prompts().information(
            this, tr("No local repository selected"),
            tr("History Publishing Review operates on local Git objects. Select a local repository first."));
        return nullptr;
    }
    // A dialog already open for this same path skips this block and is just brought forward, with
    // its state kept.
    if (reviewDialog && reviewDialog->property("repositoryPath").toString() != path) {
        // A running rewrite or restore refuses the close with a box of its own: it is not asked.
        const bool rewriting = reviewDialog->isRewriteRunning();
        // The order matters: while a rewrite runs, the short circuit keeps close() from being
        // called, so the user sees one box and not two.
        if (rewriting || !reviewDialog->close()) {
            reviewDialog->raise();
            reviewDialog->activateWindow();
            if (rewriting)
                brantel::prompts().information(this, tr("History rewrite is running"),
                                               tr("Wait for the history rewrite or restore of %1 to finish before "
                                                  "opening a different repository.")
                                                   .arg(QDir::toNativeSeparators(reviewDialog->repositoryPath())));
            else
                brantel::prompts().information(this, tr("Security preflight is stopping"),
                                               tr("Wait for the active History Publishing Review operation to stop "
                                                  "before opening a different repository."));
            return nullptr;
        }
        // Letting go of the closed dialog makes the block below build a new one for the new path.
        reviewDialog = nullptr;
    }
    if (!reviewDialog) {
        reviewDialog = new brantel::publish::HistoryPublishingReviewDialog(path, this);
        // This property is what the next call compares with its own path, so it must hold the
        // cleaned path exactly as computed above.
        reviewDialog->setProperty("repositoryPath", path);
        // The graph, the file views and the tree read the repository again once history changed.
        const QPointer<GitMainWindow> window(this);
        reviewDialog->setRepositoryChangedHandler([window](const QString& repositoryPath) {
            if (window)
                window->refreshRepositoryInPlace(repositoryPath);
        });
    }
    reviewDialog->show();
    reviewDialog->raise();
    reviewDialog->activateWindow();
    return reviewDialog.data();
}

// Builds the scheduler on the first call and returns the same one afterwards. It receives the tree
// pointer as it stands at that first call. The automation context also reaches the scheduler
// through here, so it can be built without ever being shown.
brantel::automation::SchedulerDialog* GitMainWindow::scheduler()
{
    if (!schedulerDialog)
        schedulerDialog = new brantel::automation::SchedulerDialog(this, tree.data());
    return schedulerDialog;
}

void GitMainWindow::showScheduler()
{
    // Called for its effect: it makes sure schedulerDialog is set before the next line uses it.
    scheduler();
    schedulerDialog->resize(1400, 800);
    brantel::prompts().exec(schedulerDialog);
}

void GitMainWindow::showUserGuide()
{
    if (userGuideWindow) {
        userGuideWindow->show();
        userGuideWindow->raise();
        return;
    }
    // The guide has no parent widget, so Qt does not delete it along with this window;
    // closeUserGuide does that and resets the pointer, after which the next call builds a new
    // guide.
    userGuideWindow = createUserGuideWindow();
    if (!userGuideWindow)
        return;
    userGuideWindow->resize(820, 720);
    userGuideWindow->show();
}

void GitMainWindow::closeUserGuide()
{
    if (!userGuideWindow)
        return;
    delete userGuideWindow;
    userGuideWindow = nullptr;
}

void GitMainWindow::projectDashboard()
{
    // Unlike the user guide, this window is not remembered: every call opens another one, as a
    // child of the main window.
    auto* window = new brantel::collab::ProjectViewWindow(this);
    window->show();
}

void GitMainWindow::veritome()
{
    Log::info("Publish to the blockchain\n");
    // One window, freed when it closes; a second Publish brings it forward.
    static QPointer<brantel::publish::CertificateManager> shown;
    if (shown) {
        shown->show();
        shown->raise();
        shown->activateWindow();
        return;
    }
    auto* manager = new brantel::publish::CertificateManager(nullptr);
    // Deletion on close also clears the static QPointer, so the next call builds a new window
    // instead of touching a freed one. Being static, the pointer is shared by all main windows.
    manager->setAttribute(Qt::WA_DeleteOnClose);
    shown = manager;
    manager->show();
    static const char* const rows[][4] = {
        {"e1f0b5a", "Initial commit", "Pending", "2024-09-23"},
        {"b2d9a6c", "Bug fix for issue #32", "Verified", "2024-09-22"},
        {"a3c8f7d", "Added README file", "Pending", "2024-09-21"},
        {"f4e7c6b", "Optimized performance in render engine", "Verified", "2024-09-20"},
        {"d5b6e9f", "Refactored code for better readability", "Pending", "2024-09-19"},
        {"c6f8d4b", "Fixed security vulnerability", "Verified", "2024-09-18"},
        {"g7a9e5b", "Implemented new authentication module", "Pending", "2024-09-17"},
        {"h8b0d6c", "Updated dependencies", "Verified", "2024-09-16"},
        {"i9c1e7d", "Resolved merge conflicts", "Pending", "2024-09-15"},
        {"j0d2f8e", "Deployed to production", "Verified", "2024-09-14"},
    };
    for (const auto& row : rows)
        manager->addCertificateRow(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]),
                                   QString::fromLatin1(row[2]), QString::fromLatin1(row[3]));
    manager->resize(900, 750);
}

void GitMainWindow::showLog()
{
    if (brantel::console::ConsoleDialog* console = brantel::console::currentConsoleDialog()) {
        console->show();
        console->raise();
    }
}

// Console input.

void GitMainWindow::consoleCommand(QString text)
{
    const QByteArray bytes = text.toUtf8();
    // The input box is emptied only if the command was taken; otherwise the text stays for the
    // user to correct.
    if (executeConsoleCommand(Str(bytes.constData())))
        if (brantel::console::ConsoleDialog* console = brantel::console::currentConsoleDialog())
            console->inputBox()->setCurrentText(QString());
}

void GitMainWindow::consoleCommandActivated(int)
{
    brantel::console::ConsoleDialog* console = brantel::console::currentConsoleDialog();
    if (!console)
        return;
    // The index argument is ignored: the command is whatever text the input box holds now. Unlike
    // consoleCommand, this leaves the box as it is.
    const QByteArray bytes = console->inputBox()->currentText().toUtf8();
    executeConsoleCommand(Str(bytes.constData()));
}

// Tray messages.

void GitMainWindow::showMessage()
{
    std::printf("show message\n");
    if (trayIcon)
        trayIcon->showMessage(QStringLiteral("Brantel"), QStringLiteral("Hello World!"), QSystemTrayIcon::Information,
                              100000);
}

void GitMainWindow::messageClicked()
{
    std::printf("messageClicked\n");
    brantel::prompts().information(this, tr("Systray"),
                                   tr("Sorry, I already gave what help I could.\nMaybe you should try asking a human?"));
}

// Placeholders and maintenance.

namespace {

void notAvailable(QWidget* parent)
{
    brantel::prompts().message(parent, QMessageBox::Information, QStringLiteral("Facebook"),
                               QStringLiteral("Not available in this pre-release version"), QMessageBox::Ok);
}

} // namespace

void GitMainWindow::feedback()
{
    notAvailable(this);
}

void GitMainWindow::support()
{
    notAvailable(this);
}

void GitMainWindow::twitter()
{
    notAvailable(this);
}

void GitMainWindow::instagram()
{
    notAvailable(this);
}

void GitMainWindow::facebook()
{
    notAvailable(this);
}

void GitMainWindow::installOnServer()
{
    Log::info("Install on server\n");
}

// Builds the shell line that the build server runs. An empty result means the folder was refused,
// and compileOnServer takes it as the sign to run nothing.
Str GitMainWindow::remoteBuildCommand(const Str& buildFolder)
{
    if (hasControlCharacter(orEmpty(buildFolder)))
        return Str();
    // For /srv/app the line goes on with cd -- '/srv/app' && pwd && ls and so on up to make. The
    // "--" keeps a folder starting with "-" from being read as an option, and the "&&" chain stops
    // at the first failure, so make does not run in the wrong folder when a cd fails.
    const std::string command = "whoami; export COMPILER=LinuxGCC; cd ~; source .bashrc; pwd; cd -- " +
                                shellQuoted(orEmpty(buildFolder)) +
                                " && pwd && ls && export BUILD_FLAGS=-g && cd LinuxGCC && make";
    return Str(command.c_str());
}

namespace {

int& buildServerPortForTesting()
{
    // Zero stands for "no override", in which case compileOnServer uses the regular port.
    static int port = 0;
    return port;
}

} // namespace

void GitMainWindow::setBuildServerPortForTesting(int port)
{
    buildServerPortForTesting() = port;
}

bool GitMainWindow::remoteBuildRunning() const
{
    return remoteBuild->isRunning();
}

// The build runs on the runner's worker: a silent server or a long make leaves the window
// answering. Its output streams into the console; the time is logged when it has ended.
void GitMainWindow::compileOnServer()
{
    // One build at a time: a second request is logged and shown in the status bar, and the running
    // build is left alone.
    if (remoteBuild->isRunning()) {
        const QString running = tr("A compile on the server is already running.");
        Log::infof("%s\n", running.toUtf8().constData());
        statusBar()->showMessage(running, 5000);
        return;
    }
    Log::info("Compile on server\n");
    Vantorel::Stopwatch stopwatch;
    stopwatch.start();

    const Str host = brantel::settingsDocument.getString(buildServerHostKey, Str());
    const Str user = brantel::settingsDocument.getString(buildServerUserKey, Str());
    const Str folder = brantel::settingsDocument.getString(buildServerFolderKey, Str());
    // Checked before start, so a refused folder never leads to a connection.
    const Str command = remoteBuildCommand(folder);
    if (command.isEmpty()) {
        Log::error("The build server folder holds a control character; nothing was run.\n");
        return;
    }
    const int port = buildServerPortForTesting() ? buildServerPortForTesting() : buildServerPort;
    // The stopwatch is captured by value because this function returns long before the build ends;
    // the copy keeps the start time. The lambda is mutable since update() changes that copy. The
    // callback's int argument is not used, so the time is logged whatever it holds.
    remoteBuild->start(host, port, user, command, [stopwatch](int) mutable {
        stopwatch.update();
        // The tick is scaled by a thousandth: a last tick of 2500 is logged as 2.5000sec.
        Log::infof("Compile time: %.4fsec\n", stopwatch.getLastTick() * 0.001);
    });
}

QString GitMainWindow::automationChoiceLabel(const brantel::automation::DiscoveredAutomationDefinition& discovered)
{
    // A name of blanks counts as missing and is replaced by the file's name, so a nameless
    // /flows/nightly.json is listed as "nightly.json".
    QString name = discovered.definition.name.trimmed();
    if (name.isEmpty())
        name = QFileInfo(discovered.path).fileName();
    // All three texts go into one arg() call, which fills the markers in a single pass. With
    // chained calls, a name containing "%2" would itself be filled in by the next one.
    return QStringLiteral("%1 (%2) [%3]")
        .arg(name, brantel::automation::textOrDash(discovered.definition.id),
             brantel::automation::textOrDash(discovered.definition.authoringBackend));
}

namespace {

// Whether a saved profile holds a name and an e-mail address: the user has set Brantel up, and an
// active profile without an identity is a choice made in Settings, not a first start.
bool profileHoldsIdentity(Vantorel::DicDocument& document)
{
    if (!document.has("Profiles"))
        return false;
    Vantorel::DicVar* profiles = document.getVar("Profiles");
    const auto filled = [](Vantorel::DicVar* profile, const char* key) {
        return profile->has(key) && !toQString(profile->get(key)->getValue()).trimmed().isEmpty();
    };
    // Both values must sit in the same profile: a name in one and an email in another do not
    // count. Values made only of blanks count as empty.
    for (int i = 0; i < profiles->getChildCount(); ++i)
        if (filled(profiles->getElement(i), "name") && filled(profiles->getElement(i), "email"))
            return true;
    return false;
}

} // namespace

// The deferred configuration: once, a while after the window was built.
void GitMainWindow::updateConfig()
{
    auto* dialog = new brantel::remote::GitCredentials(true);
    brantel::loadSettingsStores();

    Vantorel::DicDocument& document = dialog->document();
    Vantorel::DicVar* credentials = document.getVar("Credentials");
    const Str name = credentials->get("name")->getValue();
    const Str email = credentials->get("email")->getValue();
    // Three cases follow from here. With a full identity in the active profile, neither branch
    // runs; with one only in another profile, a log line is enough; with none anywhere, the
    // account's data is offered in the dialog.
    if ((name.isEmpty() || email.isEmpty()) && profileHoldsIdentity(document)) {
        Log::info("Deferred configuration: the active profile has no name or email; another profile has one "
                  "(Settings > Credentials... > Profile).\n");
    } else if (name.isEmpty() || email.isEmpty()) {
        Str accountEmail = brantel::accountSettings.getString("email", Str());
        Str accountName = brantel::accountSettings.getString("name", Str());
        // The name falls back to the part before the "@": for jo@host, at is 2 and the name
        // becomes "jo". An address starting with "@" or having none gives 0 or a negative index,
        // and the name stays empty.
        const int at = accountEmail.indexOf('@');
        if (accountName.isEmpty() && at > 0)
            accountName = accountEmail.substr(0, at);
        // The suggestion goes both into the dialog's fields and into its document, then is saved,
        // so it is kept even if the dialog is never shown or is dismissed.
        dialog->setEmail(orEmpty(accountEmail));
        dialog->setName(orEmpty(accountName));
        setText(credentials->get("email"), accountEmail);
        setText(credentials->get("name"), accountName);
        dialog->save();

        // A modal dialog would wait for an answer that nobody is there to give, so an unattended
        // start ends here, before the guide, the session and the scheduler.
        if (unattended) {
            Log::info("Deferred configuration: no name or email set; the credentials dialog waits for "
                                "an attended start.\n");
            dialog->deleteLater();
            return;
        }
        if (brantel::prompts().exec(dialog) != QDialog::Accepted) {
            // Skipped: the guide, the session and the scheduler wait for another run.
            dialog->deleteLater();
            return;
        }
        dialog->save();
    }

    // The global document must be set before the identity is refreshed below. deleteLater frees
    // the dialog only once control is back in the event loop, so its document is still valid here.
    brantel::credentialsDocument = dialog->document();
    dialog->deleteLater();
    // The first commit after the setup takes the identity just saved.
    brantel::refreshCommitIdentitySnapshot();
    reloadCommitIdentity();

    const bool guideShown =
        brantel::sessionDocument.has("quick_guide_displayed") &&
        brantel::sessionDocument.getVar("quick_guide_displayed")->toBool();
    // The flag is stored before the guide opens, so the guide appears once even if the program
    // ends while it is showing.
    if (!guideShown) {
        brantel::updateSessionFile(
            [](Vantorel::DicDocument& session) { session.setString("quick_guide_displayed", Str("true")); });
        showUserGuide();
    }

    if (tree)
        tree->loadSession();

    // Only builds the scheduler, without showing it. It comes after the session has been loaded
    // into the tree that the scheduler is given.
    scheduler();
}

// Calls into the explorer and the shell's own windows.

void GitMainWindow::pushToRemote(Corvane* e, const Str& remote)
{
    e->push(remote);
}

QString GitMainWindow::selectAddRepository(Corvane* e)
{
    return e->selectAdd();
}

QWidget* GitMainWindow::createUserGuideWindow()
{
    return new brantel::FirstLoginDialog(nullptr);
}

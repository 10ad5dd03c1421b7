/*
 * Runs the clone form and fills it from stored settings, from a typed URL or from a GitLab server.
 * A provider button loads the stored server URL and root folder and shows or hides rows. Those
 * text changes pass through the edit slots, which split the URL and rebuild the destination
 * folder. For GitLab, project names are fetched into the combo box, and choosing one looks up its
 * clone URL, which goes into the same remote field and so through the same slots. The dialog does
 * no cloning; the getters hand over what the fields hold.
 */
#include "CloneDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <regex>
#include <string>

#include "Log.h"
#include "Prompts.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "UrlText.h"

using Vantorel::Log;

namespace brantel::remote {

namespace {

// With a group the key is looked up inside it, without one at the top level of the document. A
// value whose text pointer is null becomes an empty string.
QString documentText(Vantorel::DicDocument& document, const char* group, const char* key)
{
    // Find-or-create, as the settings documents' readers do: a missing entry reads empty.
    Vantorel::DicVar* node = group ? document.getVar(group)->get(key) : document.getVar(key);
    const Vantorel::Str value = node->getValue();
    return QString::fromUtf8(value.c_str() ? value.c_str() : "");
}

void logInfo(const QString& text)
{
    Log::info(Vantorel::Str(text.toUtf8().constData()));
}

QFont pointFont(int points, bool bold = false)
{
    QFont font;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Removes one slash at most: "/work/" becomes "/work", and "/" becomes empty, so that joining with
// "/" and a name still gives "/name".
QString withoutTrailingSlash(QString text)
{
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QString lastPathComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is returned.
    // A path that ends in a slash gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

RemoteUrlParts parseRemoteUrl(const QString& url)
{
    RemoteUrlParts parts;
    // The match holds iterators into this string, so it has to be a named variable that lives as
    // long as the match.
    const std::string text = url.toStdString();
    std::smatch match;
    if (std::regex_search(text, match, std::regex("([^@]+)@([^:/]+):(.+)"))) {
        parts.user = QString::fromStdString(match[1]);
        parts.server = QString::fromStdString(match[2]);
        const QString path = QString::fromStdString(match[3]);
        const int git = path.indexOf(QLatin1String(".git"));
        // The ending is cut before the last component is taken: "group/tool.git" becomes
        // "group/tool" and then "tool". A path without the ending is used whole.
        parts.repository = lastPathComponent(git >= 0 ? path.left(git) : path);
        std::printf("User Name: %s\nServer Name: %s\nRepository Name: %s\n", parts.user.toUtf8().constData(),
                    parts.server.toUtf8().constData(), parts.repository.toUtf8().constData());
    } else if (std::regex_search(text, match, std::regex("[^/]+\\.git$"))) {
        // The pattern excludes slashes and is tied to the end of the text, so the match is the
        // last component with its ending, such as "tool.git".
        const QString name = QString::fromStdString(match[0]);
        std::printf("Repository Name: %s\n", name.toUtf8().constData());
        parts.repository = name.left(name.indexOf(QLatin1String(".git")));
    }
    return parts;
}

CloneDialog::CloneDialog() : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("Clone"));
    resize(843, 558);
    auto* whole = new QVBoxLayout(this);
    whole->setObjectName(QStringLiteral("verticalLayout_3"));
    auto* title = new QLabel(QStringLiteral("Clone Repository"), this);
    title->setObjectName(QStringLiteral("label_5"));
    title->setFont(pointFont(20));
    whole->addWidget(title);
    auto* topLine = new QFrame(this);
    topLine->setObjectName(QStringLiteral("line_2"));
    topLine->setFrameShape(QFrame::HLine);
    whole->addWidget(topLine);

    auto* middle = new QHBoxLayout;
    middle->setObjectName(QStringLiteral("horizontalLayout"));
    whole->addLayout(middle);
    auto* providers = new QVBoxLayout;
    providers->setObjectName(QStringLiteral("verticalLayout_2"));
    middle->addLayout(providers);
    auto* group = new QButtonGroup(this);
    // Exclusive, so checking one provider unchecks the one before.
    group->setExclusive(true);
    // Creates one provider button, puts it into the exclusive group and the left column, and
    // returns it so that its click can be connected below.
    const auto provider = [&](const char* name, const char* text, bool fixedWidth) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setFont(pointFont(16));
        button->setMinimumSize(fixedWidth ? 250 : 0, 50);
        group->addButton(button);
        providers->addWidget(button);
        return button;
    };
    QPushButton* cloneUrl = provider("pushButton_cloneURL", "Clone URL", true);
    QPushButton* gitLab = provider("pushButton_GitLab", "GitLab", true);
    QPushButton* gitHub = provider("pushButton_GitHub", "GitHub", false);
    QPushButton* bitbucket = provider("pushButton_Bitbucket", "Bitbucket", false);
    provider("pushButton_Skellan", "Skellan", true);
    QPushButton* ssh = provider("pushButton_SSH", "SSH Server", true);
    cloneUrl->setChecked(true);
    providers->addStretch();
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("line"));
    divider->setFrameShape(QFrame::VLine);
    middle->addWidget(divider);

    auto* formColumn = new QVBoxLayout;
    formColumn->setObjectName(QStringLiteral("verticalLayout"));
    middle->addLayout(formColumn);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    formColumn->addLayout(grid);
    formColumn->addStretch();

    // Counts the grid rows. It is raised only with the last widget of a row, so label, field and
    // button share one number; a new row must keep to that.
    int row = 0;
    checkBox_useHttps = new QCheckBox(QStringLiteral("Use HTTPS"), this);
    grid->addWidget(checkBox_useHttps, row++, 1);
    const auto label = [&](const char* name, const char* text) {
        auto* widget = new QLabel(QString::fromUtf8(text), this);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setFont(pointFont(14));
        return widget;
    };
    const auto field = [&](const char* name) {
        auto* widget = new QLineEdit(this);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setFont(pointFont(14));
        return widget;
    };
    grid->addWidget(label("labelRemoteURL", "Remote URL"), row, 0);
    // The assignment inside the call stores the member and places the same widget.
    grid->addWidget(lineEditRemote = field("lineEditRemote"), row++, 1);
    grid->addWidget(label_repository = label("label_repository", "Repoository"), row, 0);
    comboBox_repository = new QComboBox(this);
    comboBox_repository->setObjectName(QStringLiteral("comboBox_repository"));
    comboBox_repository->setFont(pointFont(14));
    grid->addWidget(comboBox_repository, row, 1);
    toolButton_repository = new QToolButton(this);
    toolButton_repository->setObjectName(QStringLiteral("toolButton_repository"));
    toolButton_repository->setText(QStringLiteral("..."));
    grid->addWidget(toolButton_repository, row++, 2);
    grid->addWidget(label("label_2", "Local Path"), row, 0);
    grid->addWidget(lineEditLocalRoot = field("lineEditLocalRoot"), row, 1);
    toolButtonPath = new QToolButton(this);
    toolButtonPath->setObjectName(QStringLiteral("toolButtonPath"));
    toolButtonPath->setText(QStringLiteral("..."));
    grid->addWidget(toolButtonPath, row++, 2);
    grid->addWidget(label("label_3", "Local Repository"), row, 0);
    grid->addWidget(lineEditLocalDestination = field("lineEditLocalDestination"), row++, 1);
    checkBox_Bare = new QCheckBox(QStringLiteral("Bare"), this);
    checkBox_Bare->setObjectName(QStringLiteral("checkBox_Bare"));
    checkBox_Bare->setFont(pointFont(14));
    checkBox_Bare->setEnabled(false);
    grid->addWidget(checkBox_Bare, row++, 0);
    // Adds a caption and a field as one row and records both in sshRows, the list that
    // selectProvider shows or hides as a whole. A row added without this helper would stay visible
    // for every provider.
    const auto sshRow = [&](const char* labelName, const char* text, QLineEdit*& target, const char* fieldName) {
        QLabel* caption = label(labelName, text);
        target = field(fieldName);
        grid->addWidget(caption, row, 0);
        grid->addWidget(target, row++, 1);
        sshRows << caption << target;
    };
    sshRow("labelRemoteUserName", "Remote User Name", lineEditRemoteUserName, "lineEditRemoteUserName");
    sshRow("labelReoteHost", "Remote Server Name", lineEditServerName, "lineEditServerName");
    sshRow("label_RemotePath", "Remote Path", lineEditRemotePath, "lineEditRemotePath");
    sshRow("labelPrivateKey", "Private Key", lineEditPrivateKey, "lineEditPrivateKey");
    sshRow("labelPublicKey", "Public Key", lineEditPublicKey, "lineEditPublicKey");
    sshRow("labelPassphrase", "Passphrase", lineEditPassphrase, "lineEditPassphrase");
    // Hides the characters on screen only; getPassphrase still returns the plain text.
    lineEditPassphrase->setEchoMode(QLineEdit::Password);
    ResumableBox = new QCheckBox(QStringLiteral("Resumable Clone (resume feature requires SSH access)"), this);
    ResumableBox->setObjectName(QStringLiteral("ResumableBox"));
    ResumableBox->setFont(pointFont(14));
    grid->addWidget(ResumableBox, row++, 0, 1, 3);
    // The box has to be in the list too, because sshRowsVisible reads its state to answer for all
    // these rows.
    sshRows << ResumableBox;

    auto* bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout_2"));
    whole->addLayout(bottom);
    bottom->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButton_Cancel"));
    cancel->setMinimumSize(125, 50);
    auto* clone = new QPushButton(QStringLiteral("Clone"), this);
    clone->setObjectName(QStringLiteral("pushButton_Clone"));
    clone->setMinimumSize(125, 50);
    clone->setStyleSheet(QStringLiteral(
        "QPushButton {   border: 1px solid green;   padding: 6px;   color: white;   background-color: rgba(76, 175, "
        "80, 0.1);   font-size: 16px;}QPushButton:hover {   background-color: rgba(69, 160, 73, 0.2);}"
        "QPushButton:pressed {   background-color: rgba(56, 142, 60, 0.5);   border-color: #2E7D32;}"));
    bottom->addWidget(cancel);
    bottom->addWidget(clone);
    bottom->addStretch();

    connect(toolButtonPath, &QToolButton::clicked, this, &CloneDialog::selectPath);
    // Changes made by code emit textChanged as well as typing, so setRemote, setLocalRoot and
    // selectProvider all keep the destination current without calling updateDestination
    // themselves.
    connect(lineEditLocalRoot, &QLineEdit::textChanged, this, &CloneDialog::LocationEditedSlot);
    connect(lineEditRemote, &QLineEdit::textChanged, this, &CloneDialog::RemoteEditedSlot);
    connect(cloneUrl, &QPushButton::clicked, this, &CloneDialog::selectCloneURL);
    connect(gitLab, &QPushButton::clicked, this, &CloneDialog::selectGitLab);
    connect(gitHub, &QPushButton::clicked, this, &CloneDialog::selectGitHub);
    connect(bitbucket, &QPushButton::clicked, this, &CloneDialog::selectBitbucket);
    connect(ssh, &QPushButton::clicked, this, &CloneDialog::selectSSH);
    // Accepts without checking the fields, so the caller has to deal with an empty URL or
    // destination.
    connect(clone, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(comboBox_repository, &QComboBox::currentIndexChanged, this, &CloneDialog::onRepositorySelectionChanged);
    // Has to come last: it needs every widget, the full sshRows list and the connections, so that
    // the texts it loads already reach the slots and the destination is filled when the dialog
    // opens.
    selectCloneURL();
}

// Goes through the text field, so the edit slot also updates destination, user and server. The key
// setters below have no slot behind them and change only their own field.
void CloneDialog::setRemote(const QString& text) { lineEditRemote->setText(text); }
void CloneDialog::setLocalRoot(const QString& text) { lineEditLocalRoot->setText(text); }
void CloneDialog::setPrivateKey(const QString& text) { lineEditPrivateKey->setText(text); }
void CloneDialog::setPublicKey(const QString& text) { lineEditPublicKey->setText(text); }
QString CloneDialog::getRemote() const { return lineEditRemote->text(); }
QString CloneDialog::getLocalDestination() const { return lineEditLocalDestination->text(); }
QString CloneDialog::getServerName() const { return lineEditServerName->text(); }
QString CloneDialog::getRemotePath() const { return lineEditRemotePath->text(); }
QString CloneDialog::getRemoteUserName() const { return lineEditRemoteUserName->text(); }
QString CloneDialog::getPrivateKey() const { return lineEditPrivateKey->text(); }
QString CloneDialog::getPublicKey() const { return lineEditPublicKey->text(); }
QString CloneDialog::getPassphrase() const { return lineEditPassphrase->text(); }
bool CloneDialog::isResumable() const { return ResumableBox->isChecked(); }
// Asks for the hidden flag instead of isVisible, which is false for every child until the dialog
// itself is on screen.
bool CloneDialog::sshRowsVisible() const { return !ResumableBox->isHidden(); }
bool CloneDialog::repositoryRowVisible() const { return !comboBox_repository->isHidden(); }

void CloneDialog::selectPath()
{
    std::printf("select path\n");
    // The prompt starts at the current root. An empty answer leaves the field as it was.
    const QString folder =
        brantel::prompts().existingFolder(this, tr("Open Directory"), lineEditLocalRoot->text());
    if (!folder.isEmpty())
        lineEditLocalRoot->setText(folder);
}

// Root "/work/" and a URL ending in "/tool.git" give "/work/tool". When no repository name can be
// read, the result is the root with a slash at its end. The field is rewritten on each change of
// root or URL, so a destination typed by hand lasts only until the next such change.
void CloneDialog::updateDestination()
{
    const RemoteUrlParts parts = parseRemoteUrl(lineEditRemote->text());
    lineEditLocalDestination->setText(withoutTrailingSlash(lineEditLocalRoot->text()) + QLatin1Char('/') +
                                      parts.repository);
}

void CloneDialog::LocationEditedSlot(const QString& newText)
{
    qDebug() << "Location Text changed to:" << newText;
    updateDestination();
}

void CloneDialog::RemoteEditedSlot(const QString& newText)
{
    qDebug() << "Remote Text changed to:" << newText;
    updateDestination();
    const RemoteUrlParts parts = parseRemoteUrl(lineEditRemote->text());
    // Written even when empty: changing to an https URL without a user clears a user and server
    // left from an earlier one.
    lineEditRemoteUserName->setText(parts.user);
    lineEditServerName->setText(parts.server);
}

// Common part of all provider buttons. The group names the provider's section in the integrations
// document, while the root folder is a top-level entry of the session document and the same for
// each provider. Both fields are overwritten, so a URL typed before the switch is replaced by the
// stored one, and the edit slots then recompute the destination.
void CloneDialog::selectProvider(const char* group, bool repositoryRow, bool sshShown)
{
    lineEditRemote->setText(documentText(integrationsDocument, group, "server_url"));
    lineEditLocalRoot->setText(documentText(sessionDocument, nullptr, "root"));
    label_repository->setVisible(repositoryRow);
    comboBox_repository->setVisible(repositoryRow);
    toolButton_repository->setVisible(repositoryRow);
    for (QWidget* widget : sshRows)
        widget->setVisible(sshShown);
}

// The two flags are the repository row and the SSH rows, in that order; no provider shows both.
void CloneDialog::selectCloneURL() { selectProvider("git", false, false); }
void CloneDialog::selectGitHub() { selectProvider("github", true, false); }
void CloneDialog::selectBitbucket() { selectProvider("bitbucket", false, true); }
void CloneDialog::selectSSH() { selectProvider("ssh", false, true); }

void CloneDialog::selectGitLab()
{
    // Comes first, so the form already shows the GitLab fields while the project list is being
    // fetched.
    selectProvider("gitlab", true, false);
    populateGitLabProjects();
}

// The stored GitLab token, when it may go to the server: over https, or to this machine. A token
// refused for a plain-http server counts as missing.
static QString gitLabTokenFor(const QString& server)
{
    const QString token = documentText(integrationsDocument, "gitlab", "api_key");
    // The transport check is needed only when there is a token to send and a server to send it to.
    // With either one missing the token is returned as it is, and both callers then stop at their
    // own test for empty values.
    if (token.isEmpty() || server.isEmpty() || keyMayTravelTo(QUrl(server)))
        return token;
    // The server is logged without its user part, so that a name or password stored in the URL
    // does not end up in the log.
    Log::infof("GitLab: the access token goes only over https (or to this machine), not to %s.\n",
               withoutUrlUserInfo(server).toUtf8().constData());
    return QString();
}

// Loads all project names and returns only when the last page is in. Each request is waited for in
// a local event loop, so the window goes on handling events meanwhile.
void CloneDialog::populateGitLabProjects()
{
    comboBox_repository->clear();
    // The first item added to an empty box becomes the current one, which would start a URL lookup
    // in the middle of the fill. Every way out of this function has to switch the signals on
    // again, or later choices by the user would do nothing.
    comboBox_repository->blockSignals(true);
    const QString server = documentText(integrationsDocument, "gitlab", "server_url");
    const QString token = gitLabTokenFor(server);
    if (server.isEmpty() || token.isEmpty()) {
        Log::info("Error: Missing GitLab server URL or access token.");
        comboBox_repository->blockSignals(false);
        return;
    }
    auto* network = new QNetworkAccessManager(this);
    bool failed = false;
    // Has no upper limit: it ends at the first page with fewer than 100 entries, or on an error.
    // 250 projects take three requests; exactly 200 also take three, the last page being empty. A
    // reply that is not a JSON array counts as an empty page and ends the loop too.
    for (int page = 1;; ++page) {
        QNetworkRequest request(QUrl(QStringLiteral("%1/api/v4/projects?per_page=100&page=%2").arg(server).arg(page)));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // The request carries the access token, so the redirect rule has to be in place before it
        // is sent.
        keepRedirectsOnOrigin(request);
        QNetworkReply* reply = network->get(request);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished does not emit the signal again, and entering the loop
        // then would wait forever.
        if (!reply->isFinished())
            loop.exec();
        if (reply->error() != QNetworkReply::NoError) {
            logInfo(QStringLiteral("Error fetching GitLab projects: ") + reply->errorString());
            reply->deleteLater();
            // Names from earlier pages stay in the box; the flag only holds back the success
            // message.
            failed = true;
            break;
        }
        const QJsonArray projects = QJsonDocument::fromJson(reply->readAll()).array();
        // The parsed array is independent of the reply, which can therefore go before the names
        // are read.
        reply->deleteLater();
        for (const QJsonValue& project : projects)
            comboBox_repository->addItem(project.toObject().value(QStringLiteral("name")).toString());
        if (projects.size() < 100)
            break;
    }
    comboBox_repository->blockSignals(false);
    if (!failed)
        Log::info("All GitLab projects loaded successfully.");
}

void CloneDialog::onRepositorySelectionChanged(int)
{
    // The index is ignored because the lookup works by the shown name.
    logInfo(QStringLiteral("Current project: ") + comboBox_repository->currentText() + QLatin1Char('\n'));
    getGitLabCloneUrl(comboBox_repository->currentText());
}

// Unlike the project list, this lookup does not wait: it returns once the request is sent, and the
// URL appears in the remote field when the answer arrives.
void CloneDialog::getGitLabCloneUrl(const QString& projectName)
{
    const QString server = documentText(integrationsDocument, "gitlab", "server_url");
    const QString token = gitLabTokenFor(server);
    if (server.isEmpty() || token.isEmpty()) {
        Log::info("Error: Missing GitLab server URL or access token.");
        return;
    }
    // Must outlive this function, since the reply finishes later; as a child of the dialog it
    // stays until the dialog is destroyed.
    auto* network = new QNetworkAccessManager(this);
    // The project name is a query value: percent-encoded, so that '&', '#' or '+' stay part of it.
    QNetworkRequest request(QUrl(QStringLiteral("%1/api/v4/projects?search=%2")
                                     .arg(server, QString::fromLatin1(QUrl::toPercentEncoding(projectName)))));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    keepRedirectsOnOrigin(request);
    QNetworkReply* reply = network->get(request);
    // With the dialog as context object the connection ends when the dialog is destroyed, so the
    // handler never touches dead widgets. The name is captured by copy because the caller's string
    // may be gone by then.
    connect(reply, &QNetworkReply::finished, this, [this, reply, projectName] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            logInfo(QStringLiteral("Error fetching project data from GitLab: ") + reply->errorString());
            return;
        }
        const QJsonArray projects = QJsonDocument::fromJson(reply->readAll()).array();
        for (const QJsonValue& value : projects) {
            const QJsonObject project = value.toObject();
            // The server's search also returns partial matches: looking for "tool" can bring
            // "toolbox" as well. The first project with exactly the chosen name is taken.
            if (project.value(QStringLiteral("name")).toString() != projectName)
                continue;
            // The check box is read when the answer arrives, not when the project was chosen.
            const QString url = project.value(checkBox_useHttps->isChecked() ? QStringLiteral("http_url_to_repo")
                                                                             : QStringLiteral("ssh_url_to_repo"))
                                    .toString();
            logInfo(QStringLiteral("Clone URL for project ") + projectName + QStringLiteral(": ") + url +
                    QLatin1Char('\n'));
            // Runs RemoteEditedSlot, which sets the destination. An SSH URL of the "git@host:path"
            // form also fills user and server, while an https URL without a user leaves them
            // empty.
            lineEditRemote->setText(url);
            return;
        }
        // Reached when no entry has exactly this name, and also when the reply is not a JSON
        // array. The remote field then keeps its earlier text.
        logInfo(QStringLiteral("Project ") + projectName + QStringLiteral(" not found on GitLab.\n"));
    });
}

} // namespace brantel::remote

#include "FirstLoginDialog.h"

#include <QDebug>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "AutoResizeTextEdit.h"
#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"

namespace brantel {

namespace {

const char* const tutorialFolder = ":/resources/Tutorial/";

const char* const welcomeText = R"(<style>
h1 { font-size: 68px; font-weight: bold; margin-bottom: 20px; }
h2 { font-size: 56px; font-weight: bold; margin-bottom: 15px; }
h3 { font-size: 48px; font-weight: bold; margin-bottom: 10px; }
p { font-size: 16px; line-height: 1.5; margin-bottom: 0px; }
img { display: block; margin-left: auto; margin-right: auto; }
ul, li { font-size: 16px; margin-bottom: 5px; }
</style>
<h1>Welcome to Brantel!</h1>
<h2>Getting Started Guide</h2>
<p>This guide walks you through the first steps, from setting up your identity to publishing your work.</p>
<h3>Step-by-step Instructions</h3>
<ul>
<li>Configure your credentials, so that your commits carry your name and you can reach your remotes.</li>
<li>Open a repository you already have on this computer.</li>
<li>Commit your changes.</li>
<li>Push your commits to the remote repository.</li>
</ul>
<p>You can change your credentials at any time in <b>Settings &gt; Credentials</b>.</p>
<h3>Step 1: Configuring Your Credentials</h3>
<p>Open <b>Settings &gt; Credentials</b> and fill in the fields described below, then confirm with OK.</p>
)";

const char* const credentialsText =
    R"(<p><b>Commit identity:</b> the name and the e-mail address written into every commit you make.</p>
<p><b>Remote authentication:</b> a user name and password, or an SSH public key, used to clone, pull from and push to remote repositories.</p>
<p><b>Hosting integrations:</b> GitHub, GitLab and Bitbucket accounts can be connected from the <b>Settings</b> menu, so that their repositories are listed for you.</p>
<h3>Step 2: Open an existing repository</h3>
<p>Choose <b>File &gt; Open Repository</b> and pick the folder of a repository on this computer.</p>
)";

const char* const commitHeading = "<h3>Step 3: Commit your changes</h3>";

const char* const commitButtonText =
    "<p>Press the <b>Commit</b> button to stage your changes and commit them.</p>";

const char* const commitDialogText =
    R"(<p>The commit dialog shows a summary of your changes and a commit message written by the AI assistant,
which you can edit as you like. Check the name and e-mail address the commit is made with, then press <b>OK</b>.</p>
)";

const char* const graphText =
    R"(<p>The commit graph shows your history with the oldest commit at the top and the newest at the bottom.
The bottom node "000000" stands for your working directory; after a commit it reads "Filesystem clean".
When the server does not point at your latest commit, it is time to push.</p>
<h3>Step 4: Push your changes</h3>
)";

const char* const pushButtonText =
    "<p>Press the <b>Push</b> button to send your commits to the remote repository.</p>";

const char* const moreText =
    R"(<p>The push dialog lets you choose the remote and the branch; a repository without a remote asks you to
set one up first, with its URL and your credentials.</p>
<h3>Clone a Repository Locally</h3>
<p>Choose <b>File &gt; Clone</b>, enter the Git URL and the folder to clone into, and press <b>Clone</b>.</p>
<h3>Initialize a Git Repository from an Existing Folder</h3>
<p>Choose <b>File &gt; Init Repo</b> and pick the folder; then add all its files and make the first commit.</p>
<h3>Using AI to Automatically Generate Commit Messages</h3>
<p>Press the AI icon of the commit inspector to have a commit message written from your staged changes.</p>
<h3>Using AI for Security Analysis and Optimization Tips</h3>
<p>Press the lightbulb icon to get security insights into your changes and tips to optimise them.</p>
<h3>Multi-Repository Oversight</h3>
<p>Choose <b>File &gt; Open Path</b> to scan a root folder for nested repositories and watch them all in one tree.</p>
<h3>Roadmap: LFS Integration</h3>
<p>Support for large files through Git LFS is on its way.</p>
)";

} // namespace

FirstLoginDialog::FirstLoginDialog(QWidget* parent)
    : QWidget(parent), publicKey(QStringLiteral("YourPublicKeyHere")) {
    setWindowTitle(QStringLiteral("Brantel Quick Start Guide"));
    setMinimumSize(400, 400);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    contentWidget = new QWidget(scrollArea);
    contentLayout = new QVBoxLayout(contentWidget);
    scrollArea->setWidget(contentWidget);
    layout->addWidget(scrollArea);

    const auto picture = [](const char* name) {
        return QString::fromLatin1(tutorialFolder) + QLatin1String(name);
    };
    contentLayout->addWidget(addGuideText(QString::fromUtf8(welcomeText), 450));
    contentLayout->addWidget(addTutorialImage(picture("Wolcome Tutorial Credentials.png"), 550));
    contentLayout->addWidget(addGuideText(QString::fromUtf8(credentialsText), 400));
    contentLayout->addWidget(addTutorialImage(picture("Wolcome Tutorial Images-OpenPath.png"), 550));
    contentLayout->addWidget(addGuideText(QString::fromUtf8(commitHeading), 40));
    contentLayout->addWidget(addTutorialImage(picture("Wolcome Tutorial Images-CommitIcon.png"), 250));
    contentLayout->addWidget(addGuideText(QString::fromUtf8(commitButtonText), 40));
    contentLayout->addWidget(addTutorialImage(picture("Wolcome Tutorial Images-CommitDialog.png"), 250));
    contentLayout->addWidget(addGuideText(QString::fromUtf8(commitDialogText), 160));
    contentLayout->addWidget(addTutorialImage(picture("Wolcome Tutorial Images-GUIGraph.png"), 700));
    contentLayout->addWidget(addGuideText(QString::fromUtf8(graphText), 170));
    contentLayout->addWidget(addTutorialImage(picture("Wolcome Tutorial Images-PushIcon.png"), 250));
    contentLayout->addWidget(addGuideText(QString::fromUtf8(pushButtonText), 40));
    contentLayout->addWidget(addTutorialImage(picture("Wolcome Tutorial Images-PushDialog.png"), 775));
    contentLayout->addWidget(addGuideText(QString::fromUtf8(moreText), 920));
    contentLayout->addWidget(addGuideText(QStringLiteral("\n<p>This is a prerelease version</p>\n"), 100));

    layout->addItem(new QSpacerItem(20, 20));
    // The identity is the user's own text inside markup: escaped, so that "<" or "&" in a name
    // shows as written.
    auto* identity = new QLabel(
        QStringLiteral("To review git commit credentials used for committing, such as username and email, "
                       "please go to menu "
                       "<b><span style='color:white;'>Settings->Credentials</span></b>. Currently, your "
                       "credentials are set "
                       "from your login parameters and by default commits will be made as <b><span "
                       "style='color:lightblue;'>%1</span></b> and <b><span "
                       "style='color:lightblue;'>%2</span></b>. Other "
                       "useful settings include push credentials, and setting up a public key for "
                       "passwordless secure push to "
                       "a remote server.")
            .arg(credentialText("name").toHtmlEscaped(), credentialText("email").toHtmlEscaped()),
        this);
    identity->setObjectName(QStringLiteral("labelIdentity"));
    identity->setWordWrap(true);
    layout->addWidget(identity);
    layout->addItem(new QSpacerItem(20, 20));

    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setStyleSheet(
        QStringLiteral("QPushButton {    background-color: transparent;    border: 1px solid "
                       "lightblue;    color: white;    padding: 10px;}QPushButton:hover {    "
                       "background-color: #1e90ff;}QPushButton:pressed {    background-color: "
                       "#0077cc;}"));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(closeButton);
}

void FirstLoginDialog::onAcceptClicked() {
    close();
}

void FirstLoginDialog::onViewPublicKeyClicked() {
    prompts().information(this, QStringLiteral("Public Key"),
                          QStringLiteral("Your Public Key:\n%1").arg(publicKey));
}

void FirstLoginDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The text blocks only re-flow when both layouts recompute for the new width.
    layout()->invalidate();
    layout()->activate();
    contentLayout->invalidate();
    contentLayout->activate();
    updateGeometry();
    contentWidget->updateGeometry();
}

AutoResizeTextEdit* FirstLoginDialog::addGuideText(const QString& html, int minimumHeight) {
    auto* text = new AutoResizeTextEdit(contentWidget);
    text->setStyleSheet(QStringLiteral("background: transparent;"));
    text->setHtml(html);
    text->setMinimumHeight(minimumHeight);
    return text;
}

QLabel* FirstLoginDialog::addTutorialImage(const QString& resourcePath, int width) {
    const QPixmap picture(resourcePath);
    if (picture.isNull()) {
        qDebug() << "Tutorial Image not found!";
        Vantorel::Log::info("Tutorial Image not found!\n");
        return new QLabel(contentWidget);
    }
    qDebug() << "Image loaded successfully!";
    Vantorel::Log::info("Tutorial Image loaded successfully!\n");
    const int height = width * picture.height() / picture.width();
    auto* label = new QLabel(contentWidget);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    label->setPixmap(picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

} // namespace brantel

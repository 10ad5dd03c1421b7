/*
 * Edits the user's commit identity, Git logins, AI choice and publishing settings in one dialog,
 * with a reduced page for the first run. The dialog works on storeCopy, its own copy of the
 * credentials document: load fills the copy and then the fields, and accept calls save, which
 * carries the fields back into the copy and the process-wide credentialsDocument. The first-run
 * page lies over the same form, whose widgets stay alive but hidden, so both modes share loading
 * and the setters. The constructor's order matters, since each step uses what the one before it
 * prepared.
 */
#include "GitCredentials.h"
#include "SSHKeyGenRemote.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "AppData.h"
#include "CommitIdentity.h"
#include "Log.h"
#include "Prompts.h"
#include "SecretFields.h"
#include "SettingsStores.h"

using Vantorel::Log;

namespace brantel::remote {

namespace {

// The publishing addresses belong to the installation; none is built in.
const char defaultPublishServer[] = "";
const char defaultPublishClient[] = "";

// The one conversion from stored values to widget text: the bytes are read as UTF-8, and a null
// pointer becomes an empty string instead of reaching Qt.
QString text(const Vantorel::Str& value)
{
    return QString::fromUtf8(value.c_str() ? value.c_str() : "");
}

// Reads group/key of the copy, creating it (empty) when missing, as the load does.
QString readCreating(Vantorel::DicDocument& document, const char* group, const char* key)
{
    return text(document.getVar(group)->get(key)->getValue());
}

// Changes the document in memory only; the save functions write it to disk.
void put(Vantorel::DicDocument& document, const char* group, const char* key, const QString& value)
{
    document.getVar(group)->get(key)->setString(value.toUtf8().constData());
}

// rgb is the inner text of a CSS color, and base, hover and pressed are the alpha values of the
// background in the three button states. "82, 139, 255" with 42, 78 and 112 gives rgba(82, 139,
// 255, 42) at rest and the same color with 112 while pressed. Each arg call fills every occurrence
// of its marker, so %1 serves the border and all three backgrounds.
QString buttonStyle(const char* rgb, int base, int hover, int pressed, int weight)
{
    return QStringLiteral("QPushButton { border: 1px solid rgb(%1); background-color: rgba(%1, %2); color: white; "
                          "border-radius: 7px; padding: 8px 24px; font-size: 15px; font-weight: %5; }"
                          "QPushButton:hover { background-color: rgba(%1, %3); }"
                          "QPushButton:pressed { background-color: rgba(%1, %4); }")
        .arg(QLatin1String(rgb))
        .arg(base)
        .arg(hover)
        .arg(pressed)
        .arg(weight);
}

// The object name is what the "#" selectors of the first-run style sheet match, so labels that
// should look alike get the same name.
QLabel* styledLabel(const QString& content, const char* objectName, bool wrap, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setWordWrap(wrap);
    return label;
}

} // namespace

// Turns stored text that only stands for a missing value into an empty string. Blanks around it
// are dropped first: " (null) " and "NULL" both give "", while " Jane " gives "Jane". The bare
// word matches in any case, the bracketed form only in lower case.
QString nullTextFilter(const char* raw)
{
    if (!raw)
        return QString();
    const QString trimmed = QString::fromUtf8(raw).trimmed();
    if (trimmed == QLatin1String("(null)") || trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QString();
    return trimmed;
}

GitCredentials::GitCredentials(bool firstRunMode, QWidget* parent) : QDialog(parent), firstRun(firstRunMode)
{
    // Has to come before load(), which relies on the bound copy to turn protected values into
    // plain text.
    useCredentialsProtection(storeCopy);
    // load() writes straight into the widgets, so they must exist by then.
    buildForm();
    const QString home = QStandardPaths::locate(QStandardPaths::HomeLocation, QString(), QStandardPaths::LocateDirectory);
    std::printf("home location : %s\n", home.toUtf8().constData());
    std::printf("home display  : %s\n",
                QStandardPaths::displayName(QStandardPaths::HomeLocation).toUtf8().constData());
    load();
    // After load(), because a key path already stored takes precedence over one found on disk.
    discoverSshKey();
    connect(toolButton_sshKey, &QToolButton::clicked, this, &GitCredentials::onSelectSSHKey);
    connect(comboBox_ai_model, &QComboBox::currentIndexChanged, this, &GitCredentials::on_aiModelChanged);
    connect(pushButton_Generate, &QPushButton::clicked, this, &GitCredentials::generateSSHKey);
    // Takes the arrow off each page title, so "▼ Git" becomes "Git". The break ends the search
    // after the first match: title has changed by then, and at most one prefix is removed.
    for (int i = 0; i < toolBox->count(); ++i) {
        QString title = toolBox->itemText(i);
        for (const QString& prefix : {QStringLiteral("▼ "), QStringLiteral("► "), QStringLiteral("â–¼ "),
                                      QStringLiteral("â–º ")})
            if (title.startsWith(prefix)) {
                title = title.mid(prefix.size());
                break;
            }
        toolBox->setItemText(i, title);
    }
    // The page proposes name and email from storeCopy, so it is built only after load(). It also
    // needs the layout and the widgets that buildForm made, which it hides.
    if (firstRun)
        buildFirstRunPage();

    // buildForm leaves both buttons without a caption, because their text, size and color are
    // settled here for the two modes.
    okButton->setText(firstRun ? QStringLiteral("Start Using Brantel") : QStringLiteral("OK"));
    cancelButton->setText(firstRun ? QStringLiteral("Skip for Now") : QStringLiteral("Cancel"));
    okButton->setMinimumSize(firstRun ? QSize(260, 58) : QSize(190, 52));
    cancelButton->setMinimumSize(firstRun ? QSize(220, 58) : QSize(190, 52));
    okButton->setCursor(Qt::PointingHandCursor);
    cancelButton->setCursor(Qt::PointingHandCursor);
    okButton->setStyleSheet(buttonStyle("82, 139, 255", 42, 78, 112, 600));
    cancelButton->setStyleSheet(buttonStyle("120, 128, 148", 28, 56, 84, 500));
}

GitCredentials::~GitCredentials() = default;

// Creates the whole form in both modes; the first-run page later hides it instead of replacing it.
// Widgets that other methods need are kept in members, the rest belongs to its Qt parent alone.
void GitCredentials::buildForm()
{
    setObjectName(QStringLiteral("GitCredentials"));
    resize(937, 774);
    setModal(true);
    setWindowTitle(QStringLiteral("Credentials"));
    auto* layout = new QVBoxLayout(this);
    toolBox = new QToolBox(this);
    toolBox->setObjectName(QStringLiteral("toolBox"));
    QFont font = toolBox->font();
    font.setPointSize(14);
    font.setWeight(QFont::Normal);
    toolBox->setFont(font);

    // The fields start as children of the dialog; adding them to a form layout moves them to the
    // page of that layout. The password flag masks the display only: text() still returns what was
    // typed, and that is what gets saved.
    auto line = [this](const char* name, bool password = false) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        if (password)
            edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    auto* git = new QWidget(this);
    git->setObjectName(QStringLiteral("page"));
    auto* gitForm = new QFormLayout(git);
    gitForm->addRow(new QLabel(QStringLiteral("Commit Identity (Required for Commits)"), git));
    lineEdit_name = line("lineEdit_name");
    lineEdit_email = line("lineEdit_email");
    gitForm->addRow(QStringLiteral(" Name"), lineEdit_name);
    gitForm->addRow(QStringLiteral("Email"), lineEdit_email);
    gitForm->addRow(new QLabel(QStringLiteral("Passwordless Connection (SSH for Clone, Push, and Pull)"), git));
    lineEdit_sshKey = line("lineEdit_sshKey");
    toolButton_sshKey = new QToolButton(git);
    toolButton_sshKey->setObjectName(QStringLiteral("toolButton_sshKey"));
    toolButton_sshKey->setText(QStringLiteral("..."));
    pushButton_Generate = new QPushButton(QStringLiteral("Generate Keys"), git);
    pushButton_Generate->setObjectName(QStringLiteral("pushButton_Generate"));
    pushButton_Generate->setStyleSheet(QStringLiteral("min-width: 80px; border: 1px solid green; padding: 4px;"));
    // Made without a parent; addRow below hands the row to the form layout, which then owns it.
    auto* keyRow = new QHBoxLayout();
    keyRow->addWidget(lineEdit_sshKey, 1);
    keyRow->addWidget(toolButton_sshKey);
    keyRow->addWidget(pushButton_Generate);
    gitForm->addRow(QStringLiteral("Public Key"), keyRow);
    gitForm->addRow(new QLabel(QStringLiteral("Password Connection (HTTP/HTTPS for Clone, Push, and Pull)"), git));
    lineEdit_httpUser = line("lineEdit_httpUser");
    lineEdit_httpPassword = line("lineEdit_httpPassword", true);
    gitForm->addRow(QStringLiteral("Username"), lineEdit_httpUser);
    gitForm->addRow(QStringLiteral("Password"), lineEdit_httpPassword);
    toolBox->addItem(git, QStringLiteral("▼ Git"));

    auto* ai = new QWidget(this);
    ai->setObjectName(QStringLiteral("page_ai"));
    auto* aiForm = new QFormLayout(ai);
    comboBox_ai_model = new QComboBox(ai);
    comboBox_ai_model->setObjectName(QStringLiteral("comboBox_ai_model"));
    // The positions are a contract: load selects 0, 1 or 2, saveRegular uses the index to look up
    // the stored name, and on_aiModelChanged decides by it which fields to show. A new entry has
    // to be added in all of them. The texts here are for display and are not what is stored: entry
    // 0 is saved as "Brantel.dev".
    comboBox_ai_model->addItems({QStringLiteral("Brantel AI (default)"), QStringLiteral("OpenAI"),
                                 QStringLiteral("Llama Server")});
    aiForm->addRow(QStringLiteral("Select AI Model"), comboBox_ai_model);
    lineEdit_openai_key = line("lineEdit_openai_key", true);
    // This label and the two below are members because on_aiModelChanged hides and shows each
    // together with its field.
    openaiKeyLabel = new QLabel(QStringLiteral("OpenAI API Key"), ai);
    aiForm->addRow(openaiKeyLabel, lineEdit_openai_key);
    lineEdit_local_llm_address = line("lineEdit_local_llm_address");
    lineEdit_local_llm_address->setPlaceholderText(QStringLiteral("http://127.0.0.1:8080/completion"));
    addressLabel = new QLabel(QStringLiteral("Local LLM Address"), ai);
    aiForm->addRow(addressLabel, lineEdit_local_llm_address);
    lineEdit_modelName = line("lineEdit_modelName");
    modelNameLabel = new QLabel(QStringLiteral("Model Name"), ai);
    aiForm->addRow(modelNameLabel, lineEdit_modelName);
    label_brantel_info = new QLabel(QStringLiteral("Brantel AI uses the collaboration server configured in the "
                                                   "settings."),
                                    ai);
    label_brantel_info->setObjectName(QStringLiteral("label_brantel_info"));
    label_brantel_link = new QLabel(QStringLiteral("See Global Settings -> AI for the server address."), ai);
    label_brantel_link->setObjectName(QStringLiteral("label_brantel_link"));
    label_brantel_link->setOpenExternalLinks(true);
    auto* infoRow = new QHBoxLayout();
    infoRow->addWidget(label_brantel_info);
    infoRow->addWidget(label_brantel_link);
    aiForm->addRow(infoRow);
    toolBox->addItem(ai, QStringLiteral("► AI"));

    auto* veritome = new QWidget(this);
    veritome->setObjectName(QStringLiteral("page_2"));
    auto* veritomeForm = new QFormLayout(veritome);
    lineEdit_server = line("lineEdit_server");
    lineEdit_server->setText(QString::fromLatin1(defaultPublishServer));
    lineEdit_client = line("lineEdit_client");
    lineEdit_client->setText(QString::fromLatin1(defaultPublishClient));
    lineEdit_account = line("lineEdit_account");
    lineEdit_privateKey = line("lineEdit_privateKey", true);
    checkBox_enableVeritome = new QCheckBox(QStringLiteral("Publish Commits on Push"), veritome);
    checkBox_enableVeritome->setObjectName(QStringLiteral("checkBox_enableVeritome"));
    lineEdit_amount = line("lineEdit_amount");
    // Holds when load() finds no file to read; otherwise the stored amount replaces it.
    lineEdit_amount->setText(QStringLiteral("1"));
    veritomeForm->addRow(QStringLiteral("Publish Server"), lineEdit_server);
    veritomeForm->addRow(QStringLiteral("Publish Client"), lineEdit_client);
    veritomeForm->addRow(QStringLiteral("Account"), lineEdit_account);
    veritomeForm->addRow(QStringLiteral("Private Key"), lineEdit_privateKey);
    veritomeForm->addRow(checkBox_enableVeritome);
    veritomeForm->addRow(QStringLiteral("Amount"), lineEdit_amount);
    toolBox->addItem(veritome, QStringLiteral("► Veritome"));
    toolBox->setCurrentIndex(0);
    layout->addWidget(toolBox, 1);

    // The separator and the two location labels are members so that buildFirstRunPage can hide
    // them.
    separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    layout->addWidget(separator);
    locationLabel = new QLabel(QStringLiteral("Application Default Location (Roaming): All credentials are saved here"), this);
    layout->addWidget(locationLabel);
    label_appdata = new QLabel(this);
    label_appdata->setObjectName(QStringLiteral("label_appdata"));
    layout->addWidget(label_appdata);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("buttonBox"));
    okButton = new QPushButton(this);
    cancelButton = new QPushButton(this);
    // Makes Enter in a field press OK, unless another button has the focus.
    okButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // accept is this class's override, which saves first and may keep the dialog open. Cancel goes
    // to the base class, so the fields are dropped without being written.
    connect(okButton, &QPushButton::clicked, this, &GitCredentials::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the copy from credentials.json and then the form from the copy. With no file, as on a
// first start, it returns early: the fields keep what buildForm gave them, and storeCopy has no
// groups, which is why later readers ask has() first.
void GitCredentials::load()
{
    const Vantorel::Str folder = appDataFolder();
    label_appdata->setText(text(folder));
    // The name is appended directly, so appDataFolder() must end with a separator; the save
    // functions build the path in the same way.
    const QString path = text(folder) + QStringLiteral("credentials.json");
    if (!QFile::exists(path))
        return;
    QFile file(path);
    // Opened only to find out whether the file can be read, so that a failure is logged with its
    // path. The content is read by storeCopy.load() below, after this handle is closed.
    if (!file.open(QIODevice::ReadOnly)) {
        Log::errorf("Unable to open %s\n", path.toUtf8().constData());
        return;
    }
    file.close();
    // Read by the bound copy itself: protected values come back plain, and those that cannot be
    // opened keep their stored text for the copy's own save.
    storeCopy.load(Vantorel::Str(path.toUtf8().constData()));

    lineEdit_name->setText(readCreating(storeCopy, "Credentials", "name"));
    lineEdit_email->setText(readCreating(storeCopy, "Credentials", "email"));
    lineEdit_httpUser->setText(readCreating(storeCopy, "Credentials", "http_user"));
    lineEdit_httpPassword->setText(readCreating(storeCopy, "Credentials", "http_pass"));
    lineEdit_sshKey->setText(readCreating(storeCopy, "Credentials", "ssh_key"));
    // An empty address is replaced in the copy before the field is filled from it, so the field
    // and the copy agree. An address that was stored is left alone.
    if (readCreating(storeCopy, "Blockchain", "server").isEmpty())
        put(storeCopy, "Blockchain", "server", QString::fromLatin1(defaultPublishServer));
    if (readCreating(storeCopy, "Blockchain", "client").isEmpty())
        put(storeCopy, "Blockchain", "client", QString::fromLatin1(defaultPublishClient));
    lineEdit_server->setText(readCreating(storeCopy, "Blockchain", "server"));
    lineEdit_client->setText(readCreating(storeCopy, "Blockchain", "client"));
    lineEdit_account->setText(readCreating(storeCopy, "Blockchain", "account"));
    lineEdit_privateKey->setText(readCreating(storeCopy, "Blockchain", "key"));
    lineEdit_amount->setText(readCreating(storeCopy, "Blockchain", "amount"));
    // Only the exact text "true" ticks the box, which is what saveRegular writes; a missing, empty
    // or differently spelled value leaves it clear.
    checkBox_enableVeritome->setChecked(readCreating(storeCopy, "Blockchain", "enabled") == QLatin1String("true"));
    // The stored name is mapped to the position in the combo box. Everything that is not one of
    // the two names tested here ends at entry 0: "Brantel.dev", an empty value or a name this
    // dialog does not know.
    const QString model = readCreating(storeCopy, "AI", "ai_model");
    if (model == QLatin1String("OpenAI"))
        comboBox_ai_model->setCurrentIndex(1);
    else if (model == QLatin1String("Llama Server"))
        comboBox_ai_model->setCurrentIndex(2);
    else
        comboBox_ai_model->setCurrentIndex(0);
    lineEdit_openai_key->setText(readCreating(storeCopy, "AI", "openai_key"));
    // Asked with has() instead of readCreating, so that reading does not add an empty model_name
    // to the copy.
    Vantorel::DicVar* aiGroup = storeCopy.getVar("AI");
    lineEdit_modelName->setText(aiGroup->has("model_name") ? text(aiGroup->get("model_name")->getValue()) : QString());
    lineEdit_local_llm_address->setText(readCreating(storeCopy, "AI", "local_llm_address"));
}

// Proposes a public key when none is stored. The proposal goes into the field only; it enters the
// store if the regular form is accepted.
void GitCredentials::discoverSshKey()
{
    // Both has() checks are needed, because load() may have returned before any group was created,
    // and merely looking should not create one.
    const QString stored = storeCopy.has("Credentials") && storeCopy.getVar("Credentials")->has("ssh_key")
                               ? text(storeCopy.getVar("Credentials")->get("ssh_key")->getValue())
                               : QString();
    // The literal text "(null)" counts as no key, so the search goes on for it.
    if (!stored.isEmpty() && stored != QLatin1String("(null)"))
        return;
    const QString home = QDir::homePath();
    // The conventional RSA name wins, however many other public keys are in the folder.
    if (QFile::exists(home + QStringLiteral("/.ssh/id_rsa.pub"))) {
        lineEdit_sshKey->setText(home + QStringLiteral("/.ssh/id_rsa.pub"));
        return;
    }
    const QFileInfoList keys =
        QDir(home + QStringLiteral("/.ssh")).entryInfoList({QStringLiteral("*.pub")}, QDir::Files, QDir::Name);
    // A key is taken only when there is no choice to make: id_ed25519.pub alone is proposed, but
    // with work.pub next to it neither is, and the user has to pick. A missing .ssh folder gives
    // an empty list and ends in the same way.
    if (keys.size() == 1) {
        lineEdit_sshKey->setText(keys.first().absoluteFilePath());
        return;
    }
    Log::info(keys.isEmpty() ? "No Public Key Found\n" : "Multiple Public Keys Found\n");
    // Load may have put the text "(null)" into the field; clearing removes it.
    lineEdit_sshKey->clear();
}

// Turns the finished form into a two-panel welcome page that asks for name and email only. Runs at
// most once, from the constructor, and its two fields exist only in this mode; the rest of the
// class recognizes the mode by them or by firstRun.
void GitCredentials::buildFirstRunPage()
{
    setWindowTitle(QStringLiteral("Set up Brantel"));
    setMinimumSize(920, 560);
    resize(1040, 640);
    // Hidden rather than deleted: saveFirstRun and the identity setters still write to the fields
    // inside.
    toolBox->hide();
    separator->hide();
    locationLabel->hide();
    label_appdata->hide();
    // The cast is valid because buildForm installed a QVBoxLayout on the dialog.
    auto* mainLayout = static_cast<QVBoxLayout*>(layout());
    mainLayout->setContentsMargins(30, 30, 30, 24);
    mainLayout->setSpacing(22);
    // Set on the dialog, so it reaches the children added below. Each "#" selector matches an
    // object name, so renaming a widget here without its selector loses the style. The two buttons
    // get their own sheets afterwards in the constructor.
    setStyleSheet(QStringLiteral(
        "QDialog { background: #272a34; color: #d8dde8; }"
        "#onboardingContent { background: transparent; }"
        "#onboardingHero { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #101722, stop:0.56 #162135, "
        "stop:1 #083039); border: 1px solid rgba(125, 185, 255, 72); border-radius: 24px; }"
        "#onboardingForm { background: #20242e; border: 1px solid rgba(170, 186, 215, 56); border-radius: 24px; }"
        "QLabel { background: transparent; border: none; }"
        "#onboardingEyebrow { color: #88ddff; font-size: 12px; font-weight: 750; letter-spacing: 1px; }"
        "#onboardingTitle { color: #ffffff; font-size: 31px; font-weight: 820; }"
        "#onboardingBody { color: #c4cede; font-size: 15px; line-height: 135%; }"
        "#onboardingHint { color: #8fa0b8; font-size: 13px; line-height: 128%; }"
        "#fieldLabel { color: #cbd3df; font-size: 14px; font-weight: 650; }"
        "#onboardingField { background: #171c26; color: #f4f7fb; border: 1px solid rgba(145, 170, 205, 70); "
        "border-radius: 12px; padding: 12px 14px; min-height: 30px; font-size: 15px; }"
        "#onboardingField:focus { border: 1px solid rgb(112, 165, 255); background: #141a24; }"));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("onboardingContent"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    auto* hero = new QFrame(content);
    hero->setObjectName(QStringLiteral("onboardingHero"));
    auto* form = new QFrame(content);
    form->setObjectName(QStringLiteral("onboardingForm"));
    // The stretch factors split the width 4 to 5. At the initial 1040 pixels, minus 60 for the
    // margins and 24 for the gap, 956 remain: about 425 for the left panel and 531 for the form,
    // as long as the contents fit.
    row->addWidget(hero, 4);
    row->addWidget(form, 5);
    // Index 0 puts the page above the button row, which is still at the end of the layout; stretch
    // 1 gives the page the spare height.
    mainLayout->insertWidget(0, content, 1);

    auto* heroLayout = new QVBoxLayout(hero);
    heroLayout->setContentsMargins(32, 32, 32, 32);
    heroLayout->setSpacing(18);
    auto* icon = new QLabel(hero);
    icon->setFixedSize(82, 82);
    icon->setAlignment(Qt::AlignCenter);
    // Scaled to 74 inside the fixed 82 pixel label, which leaves 4 pixels on each side when the
    // image is square.
    icon->setPixmap(QPixmap(QStringLiteral(":/resources/icon_256x256.png"))
                        .scaled(74, 74, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    heroLayout->addWidget(icon, 0, Qt::AlignLeft);
    heroLayout->addWidget(styledLabel(QStringLiteral("FIRST RUN SETUP"), "onboardingEyebrow", false, hero));
    heroLayout->addWidget(styledLabel(QStringLiteral("Your Git identity"), "onboardingTitle", true, hero));
    heroLayout->addWidget(styledLabel(
        QStringLiteral("Brantel only needs your name and email to create commits. Everything else, including AI "
                       "providers, SSH keys, subscriptions, and online services, can be configured later."),
        "onboardingBody", true, hero));
    heroLayout->addStretch(1);
    heroLayout->addWidget(styledLabel(QStringLiteral("This does not limit local Git usage. You can still clone, pull, "
                                                     "push, inspect history, and work with repositories normally."),
                                      "onboardingHint", true, hero));

    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(36, 36, 36, 36);
    formLayout->setSpacing(18);
    QLabel* title = styledLabel(QStringLiteral("Your author profile"), "onboardingTitle", false, form);
    title->setMinimumHeight(48);
    formLayout->addWidget(title);
    formLayout->addWidget(styledLabel(QStringLiteral("These values are used as your default Git author identity and "
                                                     "are stored locally in your Brantel application data."),
                                      "onboardingBody", true, form));
    formLayout->addSpacing(12);
    formLayout->addWidget(styledLabel(QStringLiteral("Name"), "fieldLabel", false, form));
    // Both edits carry the same object name so that one style rule fits both. A lookup by name
    // cannot tell them apart; nameField() and emailField() can.
    firstRunName = new QLineEdit(form);
    firstRunName->setObjectName(QStringLiteral("onboardingField"));
    firstRunName->setPlaceholderText(QStringLiteral("Jane Developer"));
    formLayout->addWidget(firstRunName);
    formLayout->addSpacing(8);
    formLayout->addWidget(styledLabel(QStringLiteral("Email"), "fieldLabel", false, form));
    firstRunEmail = new QLineEdit(form);
    firstRunEmail->setObjectName(QStringLiteral("onboardingField"));
    firstRunEmail->setPlaceholderText(QStringLiteral("jane@example.com"));
    formLayout->addWidget(firstRunEmail);
    formLayout->addStretch(1);
    formLayout->addWidget(styledLabel(QStringLiteral("You can change this later from Settings -> Credentials or "
                                                     "Global Settings -> Account."),
                                      "onboardingHint", true, form));

    // Reads a value without creating it, and filters it so that a stored "(null)" is not offered
    // as somebody's name.
    const auto copyText = [this](const char* key) {
        return storeCopy.has("Credentials") && storeCopy.getVar("Credentials")->has(key)
                   ? nullTextFilter(storeCopy.getVar("Credentials")->get(key)->getValue().c_str())
                   : QString();
    };
    QString name = copyText("name");
    QString email = copyText("email");
    // The credentials file comes first and the account settings fill only what is still empty,
    // each value separately: the name may come from one source and the email from the other.
    if (email.isEmpty())
        email = nullTextFilter(accountSettings.getString("email", Vantorel::Str("")).c_str());
    if (name.isEmpty())
        name = nullTextFilter(accountSettings.getString("name", Vantorel::Str("")).c_str());
    if (name.isEmpty() && email.contains(QLatin1Char('@')))
        name = email.left(email.indexOf(QLatin1Char('@')));
    firstRunName->setText(name);
    firstRunEmail->setText(email);
}

// Returns the field the user can see: the first-run one if buildFirstRunPage made it, else the one
// in the regular form.
QLineEdit* GitCredentials::nameField() const
{
    return firstRunName ? firstRunName : lineEdit_name;
}

QLineEdit* GitCredentials::emailField() const
{
    return firstRunEmail ? firstRunEmail : lineEdit_email;
}

// Sets the regular field in both modes, and the visible first-run field if there is one. Only the
// latter is filtered, so "(null)" shows there as empty; a null pointer clears both.
void GitCredentials::setIdentityEmail(const char* email)
{
    lineEdit_email->setText(QString::fromUtf8(email ? email : ""));
    if (firstRunEmail)
        firstRunEmail->setText(nullTextFilter(email));
}

void GitCredentials::setIdentityName(const char* name)
{
    lineEdit_name->setText(QString::fromUtf8(name ? name : ""));
    if (firstRunName)
        firstRunName->setText(nullTextFilter(name));
}

// Replaces QDialog::accept, so the OK button and any other caller that accepts the dialog go
// through the save first. The base version, which closes the dialog, runs only after the file was
// written.
void GitCredentials::accept()
{
    // Accepting promises the identity is kept: a file that cannot be written keeps the dialog
    // open with what was typed.
    if (!save()) {
        brantel::prompts().warning(this, QStringLiteral("Credentials"),
                                   QStringLiteral("Could not save %1credentials.json. Your entries are still in "
                                                  "this dialog.")
                                       .arg(text(appDataFolder())));
        return;
    }
    QDialog::accept();
}

// The snapshot is refreshed after the save function has updated credentialsDocument, and before
// the result is returned, so a failed write does not skip it.
bool GitCredentials::save()
{
    const bool saved = firstRun ? saveFirstRun() : saveRegular();
    // Kept in memory also when the file could not be written: what commits use from now on.
    brantel::refreshCommitIdentitySnapshot();
    return saved;
}

// Stores only name and email, both trimmed; the other groups go back to the file as load() read
// them.
bool GitCredentials::saveFirstRun()
{
    const QString name = nameField()->text().trimmed();
    const QString email = emailField()->text().trimmed();
    // Keeps the hidden regular fields in step with what is being saved.
    lineEdit_name->setText(name);
    lineEdit_email->setText(email);
    put(storeCopy, "Credentials", "name", name);
    put(storeCopy, "Credentials", "email", email);
    // The document's writer rather than the plain flat one: secrets stay protected, the file
    // owner-only and replaced atomically.
    const bool written = storeCopy.write(appDataFolder() + "credentials.json");
    // The process-wide document takes over the whole copy, whether or not the write succeeded, so
    // the rest of the program sees the new identity without a reload.
    credentialsDocument = storeCopy;
    return written;
}

// Stores each field in both documents but writes only credentialsDocument. Setting single keys
// there, instead of assigning the copy as the first run does, keeps entries this form does not
// know.
bool GitCredentials::saveRegular()
{
    const auto both = [this](const char* group, const char* key, const QString& value) {
        put(storeCopy, group, key, value);
        put(credentialsDocument, group, key, value);
    };
    both("Credentials", "name", lineEdit_name->text());
    both("Credentials", "email", lineEdit_email->text());
    both("Credentials", "http_user", lineEdit_httpUser->text());
    both("Credentials", "http_pass", lineEdit_httpPassword->text());
    both("Credentials", "ssh_key", lineEdit_sshKey->text());
    both("Blockchain", "account", lineEdit_account->text());
    both("Blockchain", "key", lineEdit_privateKey->text());
    both("Blockchain", "server", lineEdit_server->text());
    both("Blockchain", "client", lineEdit_client->text());
    both("Blockchain", "amount", lineEdit_amount->text());
    both("Blockchain", "enabled", checkBox_enableVeritome->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    // In the order of the combo box entries; load() compares with the same spellings, so they must
    // stay equal in both places.
    static const char* const models[] = {"Brantel.dev", "OpenAI", "Llama Server"};
    const int choice = comboBox_ai_model->currentIndex();
    // currentIndex is -1 when nothing is selected; the range check then gives an empty name
    // instead of reading outside the array.
    const QString model = choice >= 0 && choice < 3 ? QString::fromLatin1(models[choice]) : QString();
    both("AI", "ai_model", model);
    // Removes the key from both documents, so that the copy does not keep a value the store has
    // lost.
    const auto drop = [this](const char* key) {
        storeCopy.getVar("AI")->remove(Vantorel::Str(key));
        credentialsDocument.getVar("AI")->remove(Vantorel::Str(key));
    };
    // Provider settings are stored only when the provider's own field is filled: the key for entry
    // 1, the address for entry 2, each with the model name. In every other case all three keys are
    // removed. Choosing entry 1 with an empty key therefore stores "OpenAI" as the model and drops
    // the key, the model name and the address.
    if (choice == 1 && !lineEdit_openai_key->text().isEmpty()) {
        both("AI", "openai_key", lineEdit_openai_key->text());
        both("AI", "model_name", lineEdit_modelName->text());
    } else if (choice == 2 && !lineEdit_local_llm_address->text().isEmpty()) {
        both("AI", "local_llm_address", lineEdit_local_llm_address->text());
        both("AI", "model_name", lineEdit_modelName->text());
    } else {
        drop("openai_key");
        drop("model_name");
        drop("local_llm_address");
    }
    // The store may not be bound to its file yet (a dialog made before the bootstrap).
    if (credentialsDocument.getPath().isEmpty())
        return credentialsDocument.write(appDataFolder() + "credentials.json");
    // The path is known here, so the document writes to its own file; the result decides whether
    // accept closes the dialog.
    return credentialsDocument.save();
}

void GitCredentials::generateSSHKey()
{
    // The new public key becomes the commit identity's key.
    SSHKeyGenRemote generator(this);
    // Runs modally; unless it is accepted, the key already in the field stays.
    if (brantel::prompts().exec(&generator) != QDialog::Accepted)
        return;
    // Only the field changes; the path is stored when this dialog is accepted. It is read here
    // because the generator is a local object and ends with this function.
    lineEdit_sshKey->setText(generator.publicKeyPath);
}

void GitCredentials::onSelectSSHKey()
{
    const QString path = brantel::prompts().openFileName(this, QStringLiteral("Select Public SSH Key"),
                                                         QDir::homePath() + QStringLiteral("/.ssh"),
                                                         QStringLiteral("Public Key Files (*.pub)"));
    // An empty path means that the file dialog was cancelled; the field keeps its earlier key.
    if (path.isEmpty()) {
        qDebug("No SSH public key file selected.");
        return;
    }
    lineEdit_sshKey->setText(path);
    qDebug("Selected SSH public key file: %s", path.toUtf8().constData());
}

// Shows the fields that fit the chosen entry by hiding all of them first, so the result does not
// depend on the previous choice. Hidden fields keep their text, and switching back brings it up
// again.
void GitCredentials::on_aiModelChanged(int choice)
{
    for (QWidget* widget : {static_cast<QWidget*>(lineEdit_openai_key), static_cast<QWidget*>(openaiKeyLabel),
                            static_cast<QWidget*>(lineEdit_local_llm_address), static_cast<QWidget*>(addressLabel),
                            static_cast<QWidget*>(lineEdit_modelName), static_cast<QWidget*>(modelNameLabel)})
        widget->hide();
    // Entry 0 needs no input, so only the information labels appear and the function ends before
    // the model name is shown.
    if (choice == 0) {
        label_brantel_info->show();
        label_brantel_link->show();
        return;
    }
    label_brantel_info->hide();
    label_brantel_link->hide();
    if (choice == 1) {
        lineEdit_openai_key->show();
        openaiKeyLabel->show();
    } else if (choice == 2) {
        lineEdit_local_llm_address->show();
        addressLabel->show();
    }
    // Shared by entries 1 and 2: the first shows it with the API key, the second with the server
    // address.
    lineEdit_modelName->show();
    modelNameLabel->show();
}

} // namespace brantel::remote

/*
 * A dialog that generates an SSH key pair, shows it and saves it under a chosen name and folder. A
 * change of type, name or folder drops the pair held in memory and recomputes both paths, so the
 * texts and the paths on display belong together. The generate button runs generateSSHKeyPair,
 * onKeyPairMade and saveKeyPair in turn; after a successful save the same button closes the
 * dialog. The copy and view buttons work from the texts in memory, not from the saved files.
 */
#include "SSHKeyGenRemote.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppData.h"
#include "GuiEvents.h"
#include "IconFont.h"
#include "Log.h"
#include "LogStream.h"
#include "Prompts.h"
#include "SettingsStores.h"
#include "SshKeyPair.h"

namespace brantel::remote {

namespace {

// The button's text is also the dialog's state: generateSSHKeyPair compares it with doneText to
// tell whether to close. The doubled '&' shows as one, as a single '&' would mark a shortcut key.
const QString readyText = QStringLiteral("Generate SSH Key && Save");
const QString doneText = QStringLiteral("Close");

QToolButton* glyphButton(QChar glyph, const QFont& font, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    QFont sized = font;
    sized.setPixelSize(14);
    button->setFont(sized);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { font-size: 14px; background: transparent; border: none; "
                                         "color: white; }"
                                         "QToolButton:hover { color: lightgreen; }"
                                         "QToolButton:pressed { color: darkgreen; }"));
    return button;
}

// The commit identity's e-mail address, the key's comment; a missing entry is created empty.
QString identityEmail()
{
    const Vantorel::Str email = credentialsDocument.getVar("Credentials")->get("email")->getValue();
    return QString::fromUtf8(email.c_str() ? email.c_str() : "");
}

} // namespace

SSHKeyGenRemote::SSHKeyGenRemote(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SSHKeyGenRemote"));
    setWindowTitle(QStringLiteral("Generate SSH Key Pair"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Generate SSH Key Pair"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    layout->addWidget(title);

    keyTypeCombo = new QComboBox(this);
    keyTypeCombo->setObjectName(QStringLiteral("keyTypeCombo"));
    // The second value is the item's data, which the code compares; the visible text can change
    // without touching that logic.
    keyTypeCombo->addItem(QStringLiteral("RSA"), QStringLiteral("rsa"));
    keyTypeCombo->addItem(QStringLiteral("ED25519"), QStringLiteral("ed25519"));
    keyNameEdit = new QLineEdit(this);
    keyNameEdit->setObjectName(QStringLiteral("keyNameEdit"));
    locationCombo = new QComboBox(this);
    locationCombo->setObjectName(QStringLiteral("locationCombo"));
    // targetFolder goes by the index, so the order of these two entries matters.
    locationCombo->addItems({QStringLiteral("~/.ssh"), QStringLiteral("Roaming (Brantel/keys)")});
    auto* form = new QFormLayout();
    const auto row = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setStyleSheet(QStringLiteral("font-size: 18px;"));
        field->setStyleSheet(QStringLiteral("font-size: 16px;"));
        form->addRow(label, field);
    };
    row(QStringLiteral("Key Type: "), keyTypeCombo);
    row(QStringLiteral("Key Name: "), keyNameEdit);
    row(QStringLiteral("Store Key in: "), locationCombo);
    layout->addLayout(form);

    outputView = new QTextEdit(this);
    outputView->setObjectName(QStringLiteral("outputView"));
    outputView->setReadOnly(true);
    outputView->setStyleSheet(QStringLiteral(
        "font-family: 'Courier New'; font-size: 14px; color: #4CAF50; background-color: #000000;"));
    outputView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(outputView);

    const QFont icons = loadFontAwesomeFont();
    // Label and buttons are taken by reference to the member pointers, so that one lambda fills
    // the members for both the private and the public row.
    const auto pathRow = [&](QLabel*& label, const char* name, QToolButton*& copy, QToolButton*& view,
                             const QString& copyTip) {
        label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setStyleSheet(QStringLiteral("font-size: 14px; color: #4CAF50;"));
        copy = glyphButton(QChar(0xF0C5), icons, copyTip, this);
        view = glyphButton(QChar(0xF06E), icons, QString(), this);
        auto* line = new QHBoxLayout();
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(copy);
        line->addWidget(view);
        layout->addLayout(line);
    };
    pathRow(privatePathLabel, "privatePathLabel", copyPrivateButton, viewPrivateButton,
            QStringLiteral("Copy Private Key"));
    pathRow(publicPathLabel, "publicPathLabel", copyPublicButton, viewPublicButton, QStringLiteral("Copy Public Key"));
    copyPrivateButton->setObjectName(QStringLiteral("copyPrivateButton"));
    copyPublicButton->setObjectName(QStringLiteral("copyPublicButton"));
    viewPrivateButton->setObjectName(QStringLiteral("viewPrivateButton"));
    viewPublicButton->setObjectName(QStringLiteral("viewPublicButton"));

    generateButton = new QPushButton(readyText, this);
    generateButton->setObjectName(QStringLiteral("generateButton"));
    generateButton->setStyleSheet(QStringLiteral("font-size: 18px; background-color: #4CAF50; color: white;"));
    layout->addWidget(generateButton);

    // Done before the signals are connected, so the slot runs once, by the direct call, and not a
    // second time through the combo box. It writes to the name field, the labels, the output view
    // and the button, so all of them must exist by now.
    keyTypeCombo->setCurrentIndex(1);
    updateKeyNameBasedOnType();
    resize(550, 650);

    connect(locationCombo, &QComboBox::currentTextChanged, this, &SSHKeyGenRemote::updateKeyPaths);
    connect(keyTypeCombo, &QComboBox::currentTextChanged, this, &SSHKeyGenRemote::updateKeyNameBasedOnType);
    connect(generateButton, &QPushButton::clicked, this, &SSHKeyGenRemote::generateSSHKeyPair);
    connect(copyPrivateButton, &QToolButton::clicked, this, &SSHKeyGenRemote::copyPrivateKeyPath);
    connect(copyPublicButton, &QToolButton::clicked, this, &SSHKeyGenRemote::copyPublicKeyPath);
    connect(viewPrivateButton, &QToolButton::clicked, this, &SSHKeyGenRemote::viewPrivateKey);
    connect(viewPublicButton, &QToolButton::clicked, this, &SSHKeyGenRemote::viewPublicKey);
    // textEdited is emitted for the user's typing only. With textChanged, the setText in
    // updateKeyNameBasedOnType would come back through onKeyNameEdited.
    connect(keyNameEdit, &QLineEdit::textEdited, this, &SSHKeyGenRemote::onKeyNameEdited);
}

QString SSHKeyGenRemote::targetFolder() const
{
    // "keys" is appended without a separator, so the application folder's path has to end with
    // one.
    if (locationCombo->currentIndex() == 1)
        return QString::fromUtf8(appDataFolder().c_str()) + QStringLiteral("keys");
    return QDir::homePath() + QStringLiteral("/.ssh");
}

// Derives both paths from the folder and keyName and shows them; nothing is touched on disk. The
// name "id_rsa" gives "<folder>/id_rsa" and "<folder>/id_rsa.pub". To be called after each change
// of either input.
void SSHKeyGenRemote::setPaths()
{
    privateKeyPath = targetFolder() + QLatin1Char('/') + keyName;
    publicKeyPath = privateKeyPath + QStringLiteral(".pub");
    privatePathLabel->setText(privateKeyPath);
    publicPathLabel->setText(publicKeyPath);
}

// Empty key texts are what the copy and view slots take as "not generated yet". Resetting the
// button's text also takes the dialog back from its finished state, so that the next press
// generates instead of closing.
void SSHKeyGenRemote::forgetKeys()
{
    privateKeyText.clear();
    publicKeyText.clear();
    outputView->clear();
    generateButton->setText(readyText);
}

// The name is kept as it is when the folder changes; should a private key of that name exist
// there, saveKeyPair asks before replacing it.
void SSHKeyGenRemote::updateKeyPaths()
{
    setPaths();
    forgetKeys();
}

// Choosing a type replaces the name in the field, a typed one included, with that type's default.
void SSHKeyGenRemote::updateKeyNameBasedOnType()
{
    forgetKeys();
    keyName = keyTypeCombo->currentData().toString() == QLatin1String("ed25519") ? QStringLiteral("id_ed25519")
                                                                                 : QStringLiteral("id_rsa");
    // A fresh default never lands on a key already there.
    if (QFileInfo::exists(targetFolder() + QLatin1Char('/') + keyName))
        keyName += QLatin1Char('_') + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // keyName is the value in use and the field only mirrors it; setPaths has to follow, as the
    // labels still show the old name.
    keyNameEdit->setText(keyName);
    setPaths();
}

// The text is taken unchecked, so that the paths follow each keystroke; generateSSHKeyPair rejects
// an unusable name later.
void SSHKeyGenRemote::onKeyNameEdited()
{
    keyName = keyNameEdit->text();
    updateKeyPaths();
}

// Serves both roles of the button. A failure at any step leaves the button in its first role, so
// the user can correct the input and press again, which makes a new pair.
void SSHKeyGenRemote::generateSSHKeyPair()
{
    if (generateButton->text() == doneText) {
        accept();
        return;
    }
    // The name becomes a file in the target folder: an empty one would name the folder, a '/'
    // another folder.
    if (keyName.isEmpty() || keyName.contains(QLatin1Char('/')) || keyName == QLatin1String(".") ||
        keyName == QLatin1String("..")) {
        prompts().warning(this, QStringLiteral("Invalid Key Name"),
                          QStringLiteral("Please enter a key name that is not empty and holds no '/'."));
        return;
    }
    // Any data other than "rsa" means Ed25519.
    const SshKeyType type =
        keyTypeCombo->currentData().toString() == QLatin1String("rsa") ? SshKeyType::Rsa : SshKeyType::Ed25519;
    // The pair comes back in memory, with the e-mail address as its comment; saveKeyPair does the
    // writing to the target folder.
    const SshKeyPair pair = generateSshKeyPair(type, identityEmail());
    if (!pair.ok()) {
        Vantorel::Log::warningf("SSH key generation failed: %s\n", pair.error.toUtf8().constData());
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Failed to generate SSH key pair."));
        return;
    }
    onKeyPairMade(pair);
}

// Takes over a finished pair: shows its description, keeps both texts for the copy and view
// buttons, then saves. The texts are set before saveKeyPair because it writes from them.
void SSHKeyGenRemote::onKeyPairMade(const SshKeyPair& pair)
{
    outputView->setPlainText(sshKeyDescription(pair));
    processGuiEvents();
    // The private key file is plain ASCII text. The public line ends in the comment, which may
    // hold other characters, hence UTF-8 there.
    privateKeyText = QString::fromLatin1(pair.privateKeyFile);
    publicKeyText = QString::fromUtf8(pair.publicKeyLine);
    // The log gets the two paths and the public key; the private text is not written to it.
    Vantorel::Log::infoStream() << "Private key path: " << privateKeyPath.toUtf8().constData() << "\n";
    Vantorel::Log::infoStream() << "Public key path: " << publicKeyPath.toUtf8().constData() << "\n";
    Vantorel::Log::infoStream() << "Public key: " << publicKeyText.trimmed().toUtf8().constData() << "\n";
    // saveKeyPair has already told the user about an error. The texts stay in memory, so the new
    // pair can still be viewed and copied, and the button keeps offering to generate.
    if (!saveKeyPair())
        return;
    outputView->append(QStringLiteral("\nKeys saved successfully!"));
    outputView->append(QStringLiteral("Private key saved to: ") + privateKeyPath);
    outputView->append(QStringLiteral("Public key saved to: ") + publicKeyPath);
    generateButton->setText(doneText);
}

// Returns true only when both files are written. False covers both an error, which is reported
// here, and the user's refusal to overwrite, which needs no message.
bool SSHKeyGenRemote::saveKeyPair()
{
    // Both files share this folder, since setPaths derives the public path from the private one.
    const QString folder = QFileInfo(privateKeyPath).path();
    if (!makeOwnerOnlyFolders(folder)) {
        prompts().critical(this, QStringLiteral("Error Creating Directory"),
                           QStringLiteral("Unable to create the target directory: ") + folder);
        return false;
    }
    // No is the default, and closing the question counts as No too, so an existing key is replaced
    // only on an explicit Yes.
    if (QFileInfo::exists(privateKeyPath) &&
        prompts().question(this, QStringLiteral("File Exists"),
                           QStringLiteral("Key files already exist:\n") + privateKeyPath +
                               QStringLiteral("\n\nDo you want to overwrite them?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Both keys or neither: a pair half replaced would not match.
    QString failed;
    // Filled in along with failed: it tells which of the two files the failure concerns, and only
    // the permission message makes use of it.
    bool publicKey = false;
    if (writeKeyPairReplacing(privateKeyPath, privateKeyText.toUtf8(), publicKeyPath, publicKeyText.toUtf8(), &failed,
                              &publicKey))
        return true;
    // "mode" stands for a failure to set the permissions; any other value is reported as a failure
    // to write.
    if (failed == QLatin1String("mode"))
        prompts().warning(this, QStringLiteral("Permission Error"),
                          publicKey ? QStringLiteral("Failed to set proper permissions for the public key file.")
                                    : QStringLiteral("Failed to set proper permissions for the private key file."));
    else
        prompts().critical(this, QStringLiteral("Error Saving File"),
                           QStringLiteral("Unable to open file for writing. Please check the file path and "
                                          "permissions."));
    return false;
}

// Puts the text of the key on the clipboard, not its path. With no key in memory it warns and
// leaves the clipboard as it was.
void SSHKeyGenRemote::copyPrivateKeyPath()
{
    if (privateKeyText.isEmpty()) {
        prompts().warning(this, QStringLiteral("Private Key Not Generated"),
                          QStringLiteral("Please generate a key by pressing the 'Generate SSH Key' button."));
        return;
    }
    QApplication::clipboard()->setText(privateKeyText);
}

// Copies the whole public line, which is the form that an authorized_keys file or a hosting
// service's key page takes.
void SSHKeyGenRemote::copyPublicKeyPath()
{
    if (publicKeyText.isEmpty()) {
        prompts().warning(this, QStringLiteral("Public Key Not Generated"),
                          QStringLiteral("Please generate a key by pressing the 'Generate SSH Key' button."));
        return;
    }
    QApplication::clipboard()->setText(publicKeyText);
}

void SSHKeyGenRemote::viewPrivateKey()
{
    if (privateKeyText.isEmpty()) {
        // Called for its warning alone: with an empty text it returns before reaching the
        // clipboard.
        copyPrivateKeyPath();
        return;
    }
    showKeyDialog(this, QStringLiteral("Private Key"), privateKeyText);
}

void SSHKeyGenRemote::viewPublicKey()
{
    if (publicKeyText.isEmpty()) {
        // As in viewPrivateKey, this only brings up the warning.
        copyPublicKeyPath();
        return;
    }
    showKeyDialog(this, QStringLiteral("Public Key"), publicKeyText);
}

// Opens a read-only viewer and returns at once, as show() does not wait the way exec() would. The
// dialog therefore lives on the heap and deletes itself when closed.
void SSHKeyGenRemote::showKeyDialog(QWidget* parent, const QString& title, const QString& text)
{
    auto* viewer = new QDialog(parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(title);
    auto* layout = new QVBoxLayout(viewer);
    auto* view = new QTextEdit(viewer);
    view->setReadOnly(true);
    view->setPlainText(text);
    view->setStyleSheet(QStringLiteral(
        "font-size: 16px; font-family: 'Courier New'; color: #4CAF50; background-color: #000000;"));
    layout->addWidget(view);
    auto* close = new QPushButton(QStringLiteral("Close"), viewer);
    close->setFixedHeight(50);
    close->setStyleSheet(QStringLiteral("font-size: 18px; background-color: #4CAF50; color: white;"));
    // accept() closes the dialog, and with WA_DeleteOnClose set that also frees it with its child
    // widgets.
    connect(close, &QPushButton::clicked, viewer, &QDialog::accept);
    layout->addWidget(close);
    // Has to be set before show() to take effect. It blocks the key dialog while the viewer is
    // open, so the key on view cannot be replaced in the meantime.
    viewer->setModal(true);
    viewer->resize(500, 350);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

} // namespace brantel::remote

#include "GitCredentials.h"
#include "SSHKeyGenRemote.h"
#include "SftpSession.h"
#include "SshKeyPair.h"
#include "SshKeySelectDialog.h"
#include "SshPublicKeyLine.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "FileSizeLimit.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SshServer.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

using namespace brantel;
using brantel::remote::SSHKeyGenRemote;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

ToolRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForFinished(30000))
        return result;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput() + process.readAllStandardError();
    return result;
}

int mode(const QString& path)
{
    return int(QFile::permissions(path) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
}
constexpr int owner600 = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
constexpr int public644 = owner600 | int(QFileDevice::ReadGroup | QFileDevice::ReadOther);
constexpr int folder700 = owner600 | int(QFileDevice::ExeOwner);

class SshKeyGenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        credentialsDocument.getVar("Credentials")->get("email")->setString("dev@example.org");
    }

    template <typename T> T* child(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton* button(QWidget& dialog) { return child<QPushButton>(dialog, "generateButton"); }
    // Picks the type and location, then generates and saves; the button then reads "Close".
    void generate(SSHKeyGenRemote& dialog, const QString& type, int location = 0)
    {
        child<QComboBox>(dialog, "locationCombo")->setCurrentIndex(location);
        child<QComboBox>(dialog, "keyTypeCombo")->setCurrentText(type);
        button(dialog)->click();
    }
    QString ssh() const { return home.path() + "/.ssh"; }

    test::TempHome home;
    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
};

TEST_F(SshKeyGenTest, BothTypesAreReadByOpenSshAndLogInThroughSshAndLibssh2)
{
    test::InfoLogCapture log;
    struct Made {
        QString type, privatePath, publicPath, shown;
    };
    std::vector<Made> made;
    for (const QString type : {"ED25519", "RSA"}) {
        SSHKeyGenRemote dialog;
        generate(dialog, type);
        ASSERT_EQ(button(dialog)->text(), "Close") << type.toStdString();
        made.push_back({type, dialog.privateKeyPath, dialog.publicKeyPath,
                        child<QTextEdit>(dialog, "outputView")->toPlainText()});
        EXPECT_EQ(dialog.privateKeyPath, ssh() + (type == "RSA" ? "/id_rsa" : "/id_ed25519"));
        EXPECT_EQ(dialog.publicKeyPath, dialog.privateKeyPath + ".pub");
        // Close accepts; nothing else does.
        button(dialog)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(mode(ssh()), folder700);

    QByteArray authorized;
    for (const Made& key : made) {
        SCOPED_TRACE(key.type.toStdString());
        EXPECT_EQ(mode(key.privatePath), owner600);
        EXPECT_EQ(mode(key.publicPath), public644);
        const QByteArray line = test::readWholeFile(key.publicPath);
        EXPECT_TRUE(line.endsWith(" dev@example.org\n"));
        EXPECT_TRUE(hosting::isOpenSshPublicKeyLine(line));
        const ToolRun fromPrivate = run("ssh-keygen", {"-y", "-f", key.privatePath});
        ASSERT_EQ(fromPrivate.exitCode, 0) << fromPrivate.out.constData();
        EXPECT_EQ(fromPrivate.out.toStdString(), line.toStdString());
        const ToolRun listed = run("ssh-keygen", {"-l", "-f", key.privatePath});
        EXPECT_EQ(listed.exitCode, 0) << listed.out.constData();
        const ToolRun described = run("ssh-keygen", {"-lv", "-f", key.publicPath});
        ASSERT_EQ(described.exitCode, 0);
        EXPECT_TRUE(key.shown.contains("Keys saved successfully!"));
        const QString picture = key.shown.section("\n\nKeys saved", 0, 0);
        EXPECT_EQ(picture.toStdString(), described.out.toStdString());
        authorized += line;
        for (const QString& logged : log.lines())
            EXPECT_FALSE(logged.contains("PRIVATE KEY")) << logged.toStdString();
    }
    EXPECT_EQ(log.count("Private key path: " + made[0].privatePath + "\n"), 1) << log.lines().join("|").toStdString();

    test::SshServer server;
    ASSERT_TRUE(server.start(home.folder("sshd"), authorized)) << server.errors().constData();
    ASSERT_TRUE(test::writeWholeFile(ssh() + "/known_hosts", server.knownHostsLine() + '\n'));
    for (const Made& key : made) {
        const ToolRun login = run("ssh", {"-i", key.privatePath, "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o",
                                      "UserKnownHostsFile=" + ssh() + "/known_hosts", "-F", "/dev/null", "-p",
                                      QString::number(server.port()), test::currentUserName() + "@127.0.0.1", "true"});
        EXPECT_EQ(login.exitCode, 0) << key.type.toStdString() << ": " << login.out.constData();
    }
    hosting::SftpSession session;
    hosting::SshLogin login;
    login.user = test::currentUserName().toStdString();
    login.privateKeyPath = made[0].privatePath.toStdString();
    login.publicKeyPath = made[0].publicPath.toStdString();
    EXPECT_TRUE(session.open("127.0.0.1", server.port(), login, true)) << session.error();
}

TEST_F(SshKeyGenTest, NamesPathsAndRefusalsWriteNothing)
{
    SSHKeyGenRemote dialog;
    auto* name = child<QLineEdit>(dialog, "keyNameEdit");
    EXPECT_EQ(name->text(), "id_ed25519");
    child<QComboBox>(dialog, "keyTypeCombo")->setCurrentText("RSA");
    EXPECT_EQ(name->text(), "id_rsa");
    EXPECT_EQ(dialog.publicKeyPath, ssh() + "/id_rsa.pub");
    const QString keys = QString::fromUtf8(appDataFolder().c_str()) + "keys";
    child<QComboBox>(dialog, "locationCombo")->setCurrentIndex(1);
    EXPECT_EQ(dialog.privateKeyPath, keys + "/id_rsa");

    // Copy and view before any key: the two warnings.
    child<QToolButton>(dialog, "copyPrivateButton")->click();
    child<QToolButton>(dialog, "viewPublicButton")->click();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].title, "Private Key Not Generated");
    EXPECT_EQ(prompts.shown[1].title, "Public Key Not Generated");

    for (const QString bad : {"", "a/b", ".."}) {
        name->setText(bad);
        emit name->textEdited(bad);
        button(dialog)->click();
        EXPECT_EQ(prompts.shown.last().title, "Invalid Key Name") << bad.toStdString();
        EXPECT_EQ(button(dialog)->text(), "Generate SSH Key && Save");
    }
    EXPECT_FALSE(QFileInfo::exists(keys));

    // A file where the "keys" folder goes.
    ASSERT_TRUE(test::writeWholeFile(keys, "not a folder"));
    name->setText("mine");
    emit name->textEdited("mine");
    button(dialog)->click();
    EXPECT_EQ(prompts.shown.last().title, "Error Creating Directory");
    EXPECT_EQ(prompts.shown.last().text, "Unable to create the target directory: " + keys);
    EXPECT_EQ(test::readWholeFile(keys), "not a folder");
    EXPECT_EQ(button(dialog)->text(), "Generate SSH Key && Save");
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(SshKeyGenTest, NoToTheOverwriteQuestionKeepsTheOldFiles)
{
    ASSERT_TRUE(QDir().mkpath(ssh()));
    ASSERT_TRUE(test::writeWholeFile(ssh() + "/mine", "old private"));
    ASSERT_TRUE(test::writeWholeFile(ssh() + "/mine.pub", "old public"));
    SSHKeyGenRemote dialog;
    auto* name = child<QLineEdit>(dialog, "keyNameEdit");
    name->setText("mine");
    emit name->textEdited("mine");
    prompts.answer(QMessageBox::No);
    button(dialog)->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "File Exists");
    EXPECT_EQ(prompts.shown[0].text, "Key files already exist:\n" + ssh() + "/mine\n\nDo you want to overwrite them?");
    EXPECT_EQ(test::readWholeFile(ssh() + "/mine"), "old private");
    EXPECT_EQ(test::readWholeFile(ssh() + "/mine.pub"), "old public");
    EXPECT_EQ(QDir(ssh()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    // The keys made stay copyable.
    child<QToolButton>(dialog, "copyPublicButton")->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("ssh-ed25519 "));

    // Yes replaces both.
    prompts.answer(QMessageBox::Yes);
    button(dialog)->click();
    EXPECT_EQ(button(dialog)->text(), "Close");
    child<QToolButton>(dialog, "copyPublicButton")->click();
    EXPECT_TRUE(test::readWholeFile(ssh() + "/mine").startsWith("-----BEGIN OPENSSH PRIVATE KEY-----"));
    EXPECT_EQ(test::readWholeFile(ssh() + "/mine.pub"), QApplication::clipboard()->text().toUtf8());
    EXPECT_EQ(mode(ssh() + "/mine"), owner600);

    // A fresh dialog does not land on the default name that is taken.
    ASSERT_TRUE(test::writeWholeFile(ssh() + "/id_ed25519", "taken"));
    SSHKeyGenRemote next;
    EXPECT_EQ(child<QLineEdit>(next, "keyNameEdit")->text(),
              "id_ed25519_" + QDate::currentDate().toString("yyyyMMdd"));
}

// A save that fails part way changes neither key: a full disk (a file-size limit) for either
// key's file, and a public key path that cannot be replaced.
TEST_F(SshKeyGenTest, AFailedSaveLeavesTheOldPairWhole)
{
    ASSERT_TRUE(QDir().mkpath(ssh()));
    const QString privatePath = ssh() + "/pair", publicPath = ssh() + "/pair.pub";
    ASSERT_TRUE(test::writeWholeFile(privatePath, "old private"));
    ASSERT_TRUE(test::writeWholeFile(publicPath, "old public"));
    // At 50 bytes the private key fails, at 150 the public one, which is the longer here.
    const QByteArray newPrivate(100, 'k'), newPublic(400, 'p');
    for (const rlim_t limit : {rlim_t(50), rlim_t(150)}) {
        SCOPED_TRACE(limit);
        EXPECT_FALSE(test::succeedsUnderFileSizeLimit(limit, [&] {
            return remote::writeKeyPairReplacing(privatePath, newPrivate, publicPath, newPublic, nullptr);
        }));
        EXPECT_EQ(test::readWholeFile(privatePath), "old private");
        EXPECT_EQ(test::readWholeFile(publicPath), "old public");
        EXPECT_EQ(QDir(ssh()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    }
    EXPECT_TRUE(test::succeedsUnderFileSizeLimit(1000, [&] {
        return remote::writeKeyPairReplacing(privatePath, newPrivate, publicPath, newPublic, nullptr);
    }));
    EXPECT_EQ(test::readWholeFile(privatePath), newPrivate);
    EXPECT_EQ(test::readWholeFile(publicPath), newPublic);

    // Through the dialog: the public key's name is taken by a folder, so its rename fails.
    ASSERT_TRUE(test::writeWholeFile(ssh() + "/mine", "old private"));
    ASSERT_TRUE(QDir().mkpath(ssh() + "/mine.pub/inside"));
    SSHKeyGenRemote dialog;
    auto* name = child<QLineEdit>(dialog, "keyNameEdit");
    name->setText("mine");
    emit name->textEdited("mine");
    prompts.answer(QMessageBox::Yes);
    button(dialog)->click();
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().title, "Error Saving File");
    EXPECT_NE(button(dialog)->text(), "Close");
    EXPECT_EQ(test::readWholeFile(ssh() + "/mine"), "old private");
    EXPECT_TRUE(QFileInfo(ssh() + "/mine.pub").isDir());
    EXPECT_EQ(QDir(ssh()).entryList({"*mine*"}, QDir::Files | QDir::Hidden), QStringList({"mine"}));
}

TEST_F(SshKeyGenTest, TheCredentialsDialogAndTheKeyChooserTakeTheNewKey)
{
    int runs = 0;
    prompts.onExec = [&](QDialog* dialog) {
        auto* generator = qobject_cast<SSHKeyGenRemote*>(dialog);
        ASSERT_NE(generator, nullptr);
        ++runs;
        generator->findChild<QPushButton*>("generateButton")->click();
    };
    prompts.answer(QDialog::Accepted);
    remote::GitCredentials credentials;
    credentials.generateSSHKey();
    EXPECT_EQ(credentials.findChild<QLineEdit*>("lineEdit_sshKey")->text(), ssh() + "/id_ed25519.pub");
    EXPECT_EQ(runs, 1);

    prompts.answer(QDialog::Accepted);
    remote::SshKeySelectDialog chooser;
    QPushButton* generateKey = nullptr;
    for (QPushButton* candidate : chooser.findChildren<QPushButton*>())
        if (candidate->text() == "Generate Key")
            generateKey = candidate;
    ASSERT_NE(generateKey, nullptr);
    generateKey->click();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(chooser.selectedKey(), ssh() + "/id_ed25519_" + QDate::currentDate().toString("yyyyMMdd") + ".pub");
    EXPECT_TRUE(QFileInfo::exists(chooser.selectedKey()));
}

TEST(SshPublicKeyLine, OnlyOneOpenSshPublicKeyLineOfAKnownType)
{
    const remote::SshKeyPair pair = remote::generateSshKeyPair(remote::SshKeyType::Ed25519, "c");
    ASSERT_TRUE(pair.ok());
    const QByteArray base64 = pair.publicBlob.toBase64();
    const struct {
        QByteArray text;
        bool accepted;
    } rows[] = {
        {pair.publicKeyLine, true},
        {"ssh-ed25519 " + base64, true},
        {"  ssh-ed25519 " + base64 + " a comment with words \n", true},
        {"ssh-rsa " + base64, false}, // the blob names another type
        {"ssh-dss " + base64, false},
        {"ssh-ed25519", false},
        {"ssh-ed25519 !!!", false},
        {"ssh-ed25519 " + base64 + "\nssh-ed25519 " + base64, false},
        {pair.privateKeyFile, false},
        {"", false},
        {"ssh-ed25519 AAAA", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(hosting::isOpenSshPublicKeyLine(row.text), row.accepted) << row.text.constData();
}

} // namespace

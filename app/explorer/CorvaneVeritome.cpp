// Publishing a pushed commit to Veritome: the signing client signs a contract of the commit, and
// the signed transaction goes to the publishing server. Both requests run on the GUI thread and
// report only to the log.
#include "Corvane.h"

#include <QDebug>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <git2.h>

#include <cstdio>

#include "CorvaneForm.h"
#include "Log.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "SettingsText.h"
#include "UrlText.h"
#include "VeritomeMessages.h"

using Vantorel::Log;
using Vantorel::Str;

namespace {

QString blockchainSetting(const char* key) {
    return brantel::explorer::groupText(brantel::credentialsDocument, "Blockchain", key);
}

QByteArray shownUrl(const QString& url) {
    return brantel::withoutUrlUserInfo(url).toUtf8();
}

QUrl veritomeUrl(const QString& base, const char* path) {
    // Joined as text: a base that ends in "/" gives a double slash, as the service expects.
    return QUrl(base + QLatin1String(path), QUrl::TolerantMode);
}

// The contract, the key and the signature travel only over https or to this machine; false,
// after the failure lines, when the address is another.
bool veritomeMayReach(const QString& base, const char* path, const char* role) {
    if (brantel::keyMayTravelTo(veritomeUrl(base, path)))
        return true;
    const QByteArray shown = base.isEmpty() ? QByteArray("(none set)") : shownUrl(base);
    Log::infof("Blockchain publishing stopped: the %s address must be https or this machine: %s\n", role,
               shown.constData());
    Log::errorf("Blockchain publishing stopped: the %s address must be https or this machine: %s\n", role,
                shown.constData());
    return false;
}

// POSTs the body with the service's headers through a manager of its own, which goes with the
// reply once that has been handled.
QNetworkReply* veritomePost(QObject* owner, const QUrl& url, const QByteArray& body, bool carriesKey) {
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "My app name v0.1");
    request.setRawHeader("X-Custom-User-Agent", "My app name v0.1");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    if (carriesKey)
        brantel::keepRedirectsOnOrigin(request);
    auto* network = new QNetworkAccessManager(owner);
    QNetworkReply* reply = network->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, network, &QObject::deleteLater);
    return reply;
}

// A step's failure, to the info log and to the error log; the error line of a signing failure
// indents its reason by one space.
void logVeritomeFailure(const char* what, const QByteArray& url, const QString& reason, bool indentError) {
    const QByteArray text = reason.toUtf8();
    Log::infof("%s:\n%s:\n%s\n", what, url.constData(), text.constData());
    Log::errorf("%s:\n%s:\n%s%s\n", what, url.constData(), indentError ? " " : "", text.constData());
}

const char signingFailed[] = "Blockchain signature failed on client server";

QByteArray utf8(const Str& text) {
    return QByteArray(Vantorel::orEmpty(text));
}

} // namespace

void Corvane::veritome(Str remote)
{
    if (!openRepo())
        return;
    git_object* object = nullptr;
    if (git_revparse_single(&object, repository, "HEAD^{commit}") != 0) {
        Log::error("Blockchain publishing stopped: HEAD names no commit\n");
        closeRepo();
        return;
    }
    const auto* commit = reinterpret_cast<const git_commit*>(object);
    const git_signature* author = git_commit_author(commit);
    const QString message = QString::fromUtf8(git_commit_message(commit));
    const QString name = QString::fromUtf8(author->name);
    const QString email = QString::fromUtf8(author->email);
    char id[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(id, sizeof id, git_commit_id(commit));
    git_object_free(object);

    Log::infof("*** commit message: %s\n", message.toUtf8().constData());
    Log::infof("*** commit author <email>:%s <%s>\n", name.toUtf8().constData(), email.toUtf8().constData());
    Log::infof("*** commit SHA: %s\t", id);
    const QString url = ui->lineEditUrl->text();
    veritome(QString::fromLatin1(id), message, name, email, QString::fromUtf8(Vantorel::orEmpty(targetBranch())),
             QString::fromUtf8(Vantorel::orEmpty(remote)), url);
    closeRepo();
    update();
}

void Corvane::veritome(const QString& id, const QString& message, const QString& author, const QString& email,
                       const QString& branch, const QString& remote, const QString& url)
{
    Log::info("Corvane Go Sign!\n");
    // The URL field may hold "user:token@": the contract is published, so it never carries them.
    const QByteArray contract = brantel::explorer::veritomeContract(
        {id, message, author, email, branch, remote, brantel::withoutUrlUserInfo(url)});
    const QString server = blockchainSetting("server");
    const QString client = blockchainSetting("client");
    const QString account = blockchainSetting("account");
    const QString amount = blockchainSetting("amount");
    Log::infof("sender_address %s\n", account.toUtf8().constData());
    Log::infof("contract %s\n", contract.constData());
    Log::infof("amount %s\n", amount.toUtf8().constData());
    if (!veritomeMayReach(client, "/generate/contract", "signing client") ||
        !veritomeMayReach(server, "/transactions/new_contract", "publishing server"))
        return;
    const QByteArray shownClient = shownUrl(client);
    Log::infof("Sign contract on server: %s/generate/contract\n", shownClient.constData());
    std::printf("Sign contract on server: %s/generate/contract\n", shownClient.constData());
    std::fflush(stdout);

    const QUrl target = veritomeUrl(client, "/generate/contract");
    const QByteArray body =
        brantel::explorer::veritomeSigningBody(account, blockchainSetting("key"), contract, amount);
    QNetworkReply* reply = veritomePost(this, target, body, true);
    const QByteArray shownTarget = shownUrl(target.toString());
    connect(reply, &QNetworkReply::finished, this, [this, reply, shownTarget] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qDebug() << reply->errorString();
            logVeritomeFailure(signingFailed, shownTarget, reply->errorString(), true);
            return;
        }
        const QByteArray contents = reply->readAll();
        qDebug() << contents;
        Log::infof(" OK contents %s\n", contents.constData());
        brantel::explorer::SignedTransaction signedReply;
        QString problem;
        if (!brantel::explorer::readSigningReply(contents, signedReply, problem)) {
            // Nothing to publish: a transaction without its signature would be refused anyway.
            logVeritomeFailure(signingFailed, shownTarget, problem, true);
            return;
        }
        transactionDocument.clear();
        transactionDocument.setString("signature", Str(signedReply.signature.toUtf8().constData()));
        transactionDocument.setString("contract_address", Str(signedReply.contractAddress.toUtf8().constData()));
        transactionDocument.setString("timestamp", Str(signedReply.timestamp.toUtf8().constData()));
        transactionDocument.getVar("transaction")->get("contract")->setString(signedReply.contract.toUtf8().constData());
        Log::infof(" signature %s\n", signedReply.signature.toUtf8().constData());
        Log::infof(" contract_address %s\n", signedReply.contractAddress.toUtf8().constData());
        Log::infof(" timestamp %s\n", signedReply.timestamp.toUtf8().constData());
        emit signedTransaction();
    });
}

void Corvane::publishTransaction()
{
    Log::info("*****************************\n");
    Log::info("Go Publish!\n");
    brantel::explorer::SignedTransaction transaction;
    transaction.signature = QString::fromUtf8(utf8(transactionDocument.getString("signature", Str(""))));
    transaction.contractAddress = QString::fromUtf8(utf8(transactionDocument.getString("contract_address", Str(""))));
    transaction.timestamp = QString::fromUtf8(utf8(transactionDocument.getString("timestamp", Str(""))));
    if (transactionDocument.has("transaction")) {
        Vantorel::DicVar* signedTransactionNode = transactionDocument.getVar("transaction");
        if (signedTransactionNode->has("contract"))
            transaction.contract = QString::fromUtf8(utf8(signedTransactionNode->get("contract")->getValue()));
    }
    const QString server = blockchainSetting("server");
    const QString account = blockchainSetting("account");
    const QString amount = blockchainSetting("amount");
    const QByteArray shownServer = shownUrl(server);
    Log::infof("sender_address %s\n", account.toUtf8().constData());
    Log::infof("server %s\n", shownServer.constData());
    Log::infof("signature %s\n", transaction.signature.toUtf8().constData());
    Log::infof("amount %s\n", amount.toUtf8().constData());
    Log::infof("timestamp %s\n", transaction.timestamp.toUtf8().constData());
    if (!veritomeMayReach(server, "/transactions/new_contract", "publishing server"))
        return;

    const QUrl target = veritomeUrl(server, "/transactions/new_contract");
    const int contractLength = int(transaction.contract.toUtf8().size());
    Log::infof("Publish signature_dictionary transaction contract length %d\n", contractLength);
    Log::infof("Publish transaction on server: %s/transactions/new_contract\n", shownServer.constData());
    std::printf("Publish signature_dictionary transaction contract length %d\n", contractLength);
    std::printf("Publish transaction on server: %s/transactions/new_contract\n", shownServer.constData());
    std::fflush(stdout);

    QNetworkReply* reply =
        veritomePost(this, target, brantel::explorer::veritomePublishBody(account, transaction, amount), false);
    const QByteArray shownTarget = shownUrl(target.toString());
    connect(reply, &QNetworkReply::finished, this, [reply, shownTarget] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qDebug() << reply->errorString();
            logVeritomeFailure("Blockchain publish failed on server node", shownTarget, reply->errorString(), false);
            return;
        }
        const QByteArray contents = reply->readAll();
        qDebug() << contents;
        Log::infof(" OK publish %s\n", contents.constData());
    });
}

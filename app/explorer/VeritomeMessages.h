#pragma once

#include <QByteArray>
#include <QString>

namespace brantel::explorer {

// The text as one JSON string, quotes included: double quote, backslash and control characters
// escaped, everything else as UTF-8.
QByteArray jsonQuoted(const QString& text);

// What a contract proves: the pushed commit and where it went.
struct VeritomeCommit {
    QString id;
    QString message;
    QString author;
    QString email;
    QString branch;
    QString remote;
    // The repository address, without user-info.
    QString repository;
};

// The members of a signing reply that the publish request carries on.
struct SignedTransaction {
    QString signature;
    QString contractAddress;
    QString timestamp;
    QString contract;
};

// The Veritome requests' bodies: compact JSON in the service's fixed member order.
QByteArray veritomeContract(const VeritomeCommit& commit);
QByteArray veritomeSigningBody(const QString& account, const QString& privateKey, const QByteArray& contract,
                               const QString& amount);
QByteArray veritomePublishBody(const QString& account, const SignedTransaction& transaction, const QString& amount);

// Reads a signing reply; false with the reason when it is not a JSON object or lacks the
// signature or the contract address. Numbers keep their digits as text.
bool readSigningReply(const QByteArray& body, SignedTransaction& transaction, QString& problem);

} // namespace brantel::explorer

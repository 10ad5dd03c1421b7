#include "VeritomeMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace brantel::explorer {

QByteArray jsonQuoted(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArrayLiteral("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

namespace {

using Member = std::pair<const char*, QByteArray>;

// {"name":value,...} in the order given; the values are JSON texts already.
QByteArray compactObject(std::initializer_list<Member> members) {
    QByteArray out = "{";
    for (const Member& member : members) {
        if (out.size() > 1)
            out += ',';
        out += jsonQuoted(QString::fromLatin1(member.first));
        out += ':';
        out += member.second;
    }
    out += '}';
    return out;
}

// A reply value as text: strings as they are, numbers with their digits, objects and arrays
// as compact JSON; missing or null values are empty.
QString replyText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return value.toVariant().toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

} // namespace

QByteArray veritomeContract(const VeritomeCommit& commit) {
    return compactObject({{"SHA1", jsonQuoted(commit.id)},
                          {"author", jsonQuoted(commit.author)},
                          {"email", jsonQuoted(commit.email)},
                          {"message", jsonQuoted(commit.message)},
                          {"branch", jsonQuoted(commit.branch)},
                          {"remote", jsonQuoted(commit.remote)},
                          {"git", jsonQuoted(commit.repository)}});
}

QByteArray veritomeSigningBody(const QString& account, const QString& privateKey, const QByteArray& contract,
                               const QString& amount) {
    return compactObject({{"sender_address", jsonQuoted(account)},
                          {"sender_private_key", jsonQuoted(privateKey)},
                          {"contract", jsonQuoted(QString::fromUtf8(contract))},
                          {"amount", jsonQuoted(amount)}});
}

QByteArray veritomePublishBody(const QString& account, const SignedTransaction& transaction, const QString& amount) {
    return compactObject({{"sender_address", jsonQuoted(account)},
                          {"recipient_address", jsonQuoted(transaction.contractAddress)},
                          {"signature", jsonQuoted(transaction.signature)},
                          {"amount", jsonQuoted(amount)},
                          {"contract", jsonQuoted(transaction.contract)},
                          {"timestamp", jsonQuoted(transaction.timestamp)}});
}

bool readSigningReply(const QByteArray& body, SignedTransaction& transaction, QString& problem) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problem = QStringLiteral("the reply is not a JSON object");
        return false;
    }
    const QJsonObject reply = document.object();
    for (const char* member : {"signature", "contract_address"}) {
        const QJsonValue value = reply.value(QLatin1String(member));
        if (replyText(value).isEmpty()) {
            problem = QStringLiteral("the reply holds no %1").arg(QLatin1String(member));
            return false;
        }
    }
    transaction.signature = replyText(reply.value(QLatin1String("signature")));
    transaction.contractAddress = replyText(reply.value(QLatin1String("contract_address")));
    transaction.timestamp = replyText(reply.value(QLatin1String("timestamp")));
    transaction.contract = replyText(reply.value(QLatin1String("transaction")).toObject().value(QLatin1String("contract")));
    return true;
}

} // namespace brantel::explorer

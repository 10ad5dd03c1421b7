#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace brantel::hosting {

// Readers of what a Skellan server answers. Replies come from outside: every reader gives an
// empty result or a failure for whatever it cannot use.

// The reply's JSON object; empty (isObject false) for a body that is not one.
QJsonObject parseReplyObject(const QByteArray& body, bool* isObject = nullptr);

// The "/api/objects" listing: the document's array (a document holding an object gives an
// empty one). ok is false for a body that is not JSON and for an object holding "error".
QJsonArray parseObjectsReply(const QByteArray& body, bool* ok);

// The "sha" of the first "local_refs" element named "refs/heads/" + branch; empty when none
// matches or its "sha" is not 40 hexadecimal digits.
QString branchShaFromRefs(const QJsonObject& refsReply, const QString& branch);

// True for 40 lower-case hexadecimal digits.
bool isObjectId(const QString& text);

// "bytes <first>-<last>/<total or *>" of a Content-Range header; total is -1 for "*".
bool parseContentRange(const QByteArray& header, qint64* first, qint64* last, qint64* total);

} // namespace brantel::hosting

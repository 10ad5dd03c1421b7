#pragma once

#include <QByteArray>
#include <QString>

namespace brantel::explorer {

// The committed blame of a file up to HEAD (uncommitted changes not included), or up to the
// commit `revision` (a full id) names, one line per hunk: "<8-digit id>  <name> <<e-mail>>
// lines <first>-<last>" and the commit's summary. Empty with `error` set when the repository or
// the file's blame cannot be read. Opens its own handle: safe on any thread.
QString blameFile(const QString& repositoryPath, const QString& filePath, QString& error,
                  const QByteArray& revision = QByteArray());

// The blame window's title: "Blame: " and the path, and " at " and the revision's short id when
// the blame is not HEAD's.
QString blameTitle(const QString& treePath, const QByteArray& revision, bool revisionIsHead);
// Whether revision (a full id) names the commit HEAD points at; true for an empty one.
bool isHeadCommit(const QString& repositoryPath, const QByteArray& revision);

} // namespace brantel::explorer

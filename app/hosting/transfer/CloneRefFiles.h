#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace brantel::hosting {

// What a copied repository takes from a server as its references: a reference name as git
// accepts it below "refs/", a packed-refs file, and a HEAD file. A clone renames such a file in
// only after it passes, so a forged or cut file never names objects or paths of its choosing.
bool isValidReferenceName(QStringView name);
// Header "# pack-refs with: ...", lines "<40 hex> refs/...", and "^<40 hex>" after a line that
// names an object. why names the file's line that fails.
bool checkPackedRefsText(const QByteArray& text, QString* why = nullptr);
// "ref: refs/..." or "<40 hex>", one line ended by a line feed.
bool checkHeadText(const QByteArray& text, QString* why = nullptr);
// The same for a loose reference file; why names it by name ("refs/heads/main").
bool checkLooseReferenceText(const QByteArray& text, const QString& name, QString* why = nullptr);

} // namespace brantel::hosting

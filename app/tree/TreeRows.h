#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "Str.h"
#include "XmlTag.h"
#include "StrText.h"


class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::tree {

// Column indexes of a row.
enum TreeColumn : int {
    ColumnName = 0,
    ColumnAction = 1,
    ColumnStatus = 2,
    ColumnBranches = 3,
    ColumnRemoteUrl = 4,
    ColumnPath = 5,
    ColumnSize = 6,
    ColumnType = 7,
    ColumnBranch = 8,
    ColumnRemote = 21,
    ColumnWatch = 22,
    ColumnCount = 23,
};

// Item data on column 0.
constexpr int AttentionRole = Qt::UserRole + 1;
constexpr int ExpandedRole = Qt::UserRole + 2;

// Name colours of a bare repository's row and of a working tree's row.
inline const QColor bareColour(55, 155, 255);
inline const QColor repoColour(55, 255, 55);

inline const QString watchedMark = QStringLiteral("\u2605");
inline const QString unwatchedMark = QStringLiteral("\u2606");

// Trimmed, '/' separators, cleaned. A backslash is a file-name character here and stays.
QString cleanedPath(const QString& path);
inline QString fromStr(const Vantorel::Str& text) {
    return QString::fromUtf8(text.c_str());
}

// Values of the tree file: '&', '<', '>' and line breaks are written as character references,
// so a status such as " <= " survives a write and a read; older files without them still read.
QString escapeTreeValue(const QString& value);
QString unescapeTreeValue(const QString& value);
// The unescaped content of a tree-file tag, for every reader of the file.
Vantorel::Str treeValue(const Vantorel::XmlTag& tag);

bool isRepositoryKind(const QString& kind);
bool isRepositoryRow(const QTreeWidgetItem* row);
// First row in pre-order whose path column equals path byte for byte.
QTreeWidgetItem* findRowByPath(const Vantorel::Str& path, QTreeWidget* tree);
QTreeWidgetItem* firstVisibleRowWithPath(QTreeWidgetItem* row);
QPixmap tintedSvgPixmap(const QString& resource, const QColor& colour, const QSize& size);
QPixmap addAttentionBadge(const QPixmap& pixmap);

} // namespace brantel::tree

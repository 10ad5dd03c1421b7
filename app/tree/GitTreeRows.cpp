/*
 * Reads and changes the rows of the tree: icons and tints, action and watch cells, remembered
 * states, repository lists and sorting. The cells themselves carry the data: the type column
 * decides what counts as a repository, and the foreground that setActionCell puts on the name
 * column is read back by decorateRow as the icon tint. Expanded and watch states are stored under
 * rowKey instead of the item pointer, so rememberRowStates can save them before a rebuild and
 * restoreRowState can apply them to new rows with the same key.
 */
#include "GitTree.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

#include "TreeRows.h"

namespace brantel::tree {

namespace {

const QColor otherColour(225, 225, 225);
const QColor watchedColour(255, 214, 102);
const QColor unwatchedColour(68, 72, 78);

// A cell with no foreground set yields a default brush whose colour is black and counts as valid,
// so the brush style is tested too. The returned colour is meaningful only when valid comes back
// true.
QColor brushColour(const QTreeWidgetItem* row, int column, bool& valid) {
    const QBrush brush = row->foreground(column);
    valid = brush.style() != Qt::NoBrush && brush.color().isValid();
    return brush.color();
}

// Remote, folder and bare rows have one icon whatever their action. For other kinds the action
// picks a suffix: "Submodule" with "Merge" gives Git_icon_submodule_merge.svg, while an action
// outside the table adds nothing and gives Git_icon_submodule.svg.
QString statusIconPath(const QString& kind, const QString& action) {
    if (kind == QLatin1String("Remote"))
        return QStringLiteral(":/SVG-flaticons/laptop-outline.svg");
    if (kind == QLatin1String("Root") || kind == QLatin1String("Dir"))
        return QStringLiteral(":/SVG-symbols/folder.svg");
    if (kind == QLatin1String("Bare"))
        return QStringLiteral(":/SVG-symbols/Git_icon_bare.svg");
    static const QHash<QString, QString> suffixes = {
        {QStringLiteral("Commit"), QStringLiteral("_commit")},
        {QStringLiteral("Ready to pull"), QStringLiteral("_pull")},
        {QStringLiteral("Ready to push"), QStringLiteral("_push")},
        {QStringLiteral("Already up-to-date"), QStringLiteral("_up-to-date")},
        {QStringLiteral("Merge"), QStringLiteral("_merge")},
    };
    const QString base = kind == QLatin1String("Submodule")
                             ? QStringLiteral(":/SVG-symbols/Git_icon_submodule")
                             : QStringLiteral(":/SVG-symbols/Git_icon");
    return base + suffixes.value(action) + QStringLiteral(".svg");
}

// Unlike statusIconPath, this has no fallback: an unknown kind returns an empty string, on which
// decorateRow clears the type icon.
QString kindIconPath(const QString& kind) {
    if (kind == QLatin1String("Remote"))
        return QStringLiteral(":/SVG-flaticons/laptop-outline.svg");
    if (kind == QLatin1String("Root") || kind == QLatin1String("Dir"))
        return QStringLiteral(":/SVG-symbols/folder.svg");
    if (kind == QLatin1String("Bare"))
        return QStringLiteral(":/SVG-symbols/Git_icon_bare.svg");
    if (kind == QLatin1String("Submodule"))
        return QStringLiteral(":/SVG-symbols/Git_icon_submodule.svg");
    if (kind == QLatin1String("Repo"))
        return QStringLiteral(":/SVG-symbols/Git_icon.svg");
    return QString();
}

// Searches the remote URL, or the remote column when the URL is blank. The tests run in order and
// the first match wins. The generic Git icon needs a URL, so an unrecognised remote name alone
// gets no icon.
QString providerIconPath(const QTreeWidgetItem* row) {
    const QString url = row->text(ColumnRemoteUrl).trimmed();
    QString text = url.toLower();
    if (text.isEmpty())
        text = row->text(ColumnRemote).trimmed().toLower();
    if (text.contains(QLatin1String("gitlab")))
        return QStringLiteral(":/SVG-symbols/Gitlab_logo.svg");
    if (text.contains(QLatin1String("github")))
        return QStringLiteral(":/SVG-symbols/git.svg");
    if (text.contains(QLatin1String("visualstudio.com")) || text.contains(QLatin1String("dev.azure.com")) ||
        text.contains(QLatin1String("azure")))
        return QStringLiteral(":/SVG-symbols/Azure.svg");
    if (text.contains(QLatin1String("bitbucket")))
        return QStringLiteral(":/SVG-symbols/BitBucket.svg");
    if (!url.isEmpty())
        return QStringLiteral(":/SVG-symbols/Git_icon.svg");
    return QString();
}

QColor defaultTint(const QString& kind) {
    if (kind == QLatin1String("Bare"))
        return bareColour;
    if (kind == QLatin1String("Repo") || kind == QLatin1String("Submodule"))
        return repoColour;
    return otherColour;
}

// Tests the row before its children, so the topmost match in display order wins. The row must not
// be null.
QTreeWidgetItem* findInSubtree(QTreeWidgetItem* row, const QString& path) {
    if (row->text(ColumnPath) == path)
        return row;
    for (int i = 0; i < row->childCount(); ++i)
        if (QTreeWidgetItem* found = findInSubtree(row->child(i), path))
            return found;
    return nullptr;
}

// The keys are item pointers, so the snapshot holds only while none of these items is deleted.
void snapshotExpanded(QTreeWidgetItem* row, QHash<QTreeWidgetItem*, bool>& states) {
    states.insert(row, row->isExpanded());
    for (int i = 0; i < row->childCount(); ++i)
        snapshotExpanded(row->child(i), states);
}

} // namespace

// Works character by character on the input, so the ampersands it writes are not escaped again.
// Line breaks become references too, which keeps a value on a single line.
QString escapeTreeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

// Undoes escapeTreeValue in one pass from left to right. The index jumps past a whole reference,
// so its result is not decoded a second time: "&amp;lt;" gives "&lt;" and stops there. An
// ampersand that starts no listed reference is copied as it is.
QString unescapeTreeValue(const QString& value) {
    if (!value.contains(QLatin1Char('&')))
        return value;
    static const std::pair<QLatin1String, QChar> references[] = {
        {QLatin1String("&amp;"), QLatin1Char('&')}, {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},  {QLatin1String("&#10;"), QLatin1Char('\n')},
        {QLatin1String("&#13;"), QLatin1Char('\r')},
    };
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == QLatin1Char('&')) {
            for (const auto& [reference, character] : references) {
                if (QStringView(value).mid(i).startsWith(reference)) {
                    out += character;
                    i += reference.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += value[i++];
    }
    return out;
}

Vantorel::Str treeValue(const Vantorel::XmlTag& tag) {
    return toStr(unescapeTreeValue(fromStr(tag.getContent())));
}

// Blank input gives an empty string, and " /a//b/../c/ " gives "/a/c". A lone "." stays ".", which
// rowKey checks for.
QString cleanedPath(const QString& path) {
    const QString trimmed = QDir::fromNativeSeparators(path.trimmed());
    return trimmed.isEmpty() ? QString() : QDir::cleanPath(trimmed);
}

bool isRepositoryKind(const QString& kind) {
    return kind == QLatin1String("Repo") || kind == QLatin1String("Submodule") ||
           kind == QLatin1String("Bare");
}

// A null row is accepted and is not a repository. The type text has to match exactly, including
// case and surrounding blanks.
bool isRepositoryRow(const QTreeWidgetItem* row) {
    return row && isRepositoryKind(row->text(ColumnType));
}

// The path is compared as it stands, without cleaning, so it must be spelled just as in the path
// column. Null when nothing matches.
QTreeWidgetItem* findRowByPath(const Vantorel::Str& path, QTreeWidget* tree) {
    if (!tree)
        return nullptr;
    const QString text = fromStr(path);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = findInSubtree(tree->topLevelItem(i), text))
            return found;
    return nullptr;
}

// A hidden row ends the search in its branch, even if rows below it are not hidden themselves.
// Rows under a collapsed parent still qualify, since collapsing does not set the hidden flag.
QTreeWidgetItem* firstVisibleRowWithPath(QTreeWidgetItem* row) {
    if (!row || row->isHidden())
        return nullptr;
    if (!row->text(ColumnPath).isEmpty())
        return row;
    for (int i = 0; i < row->childCount(); ++i)
        if (QTreeWidgetItem* found = firstVisibleRowWithPath(row->child(i)))
            return found;
    return nullptr;
}

// Draws the SVG and then replaces its colours with one flat colour. If the resource is missing or
// invalid, the result is a transparent pixmap of the requested size, not a null one.
QPixmap tintedSvgPixmap(const QString& resource, const QColor& colour, const QSize& size) {
    QPixmap pixmap(size);
    // A new pixmap has undefined contents, and the tint below depends on alpha, so it must start
    // out fully transparent.
    pixmap.fill(Qt::transparent);
    // Checked first so that a missing resource does not make the renderer complain.
    if (resource.isEmpty() || !QFile::exists(resource))
        return pixmap;
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return pixmap;
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // SourceIn keeps the alpha already drawn and takes the colour from the fill, so only the shape
    // is coloured. Set before rendering, it would leave nothing visible on the empty pixmap.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

// Paints on a copy, so the caller's pixmap keeps its look. A null pixmap is returned early because
// a painter cannot open on it.
QPixmap addAttentionBadge(const QPixmap& pixmap) {
    if (pixmap.isNull())
        return pixmap;
    QPixmap badged = pixmap.copy();
    QPainter painter(&badged);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const int width = badged.width();
    const int height = badged.height();
    // For a 16x16 icon d is max(8, 16 / 2 + 1) = 9, which puts the badge at x = 7 in the top right
    // corner. The rectangle is then shrunk to 8x8, as the one-pixel outline adds a pixel to the
    // right and bottom. The font size becomes max(7, 9 - 3) = 7.
    const int d = std::max(8, std::min(width, height) / 2 + 1);
    const QRect badge = QRect(width - d, 0, d, d).adjusted(0, 0, -1, -1);
    painter.setPen(QPen(QColor(28, 24, 16), 1));
    painter.setBrush(QColor(255, 193, 7));
    painter.drawEllipse(badge);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(std::max(7, d - 3));
    painter.setFont(font);
    painter.drawText(badge.adjusted(0, -1, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
    return badged;
}

// Derives the icons from what the row holds at this moment, so it must run after the type, action,
// remote, foreground and AttentionRole values are set, and again when one of them changes.
void GitTree::decorateRow(QTreeWidgetItem* row) {
    if (!row)
        return;
    const QString kind = row->text(ColumnType);
    bool valid = false;
    QColor tint = brushColour(row, ColumnName, valid);
    if (!valid)
        tint = defaultTint(kind);
    QPixmap status = tintedSvgPixmap(statusIconPath(kind, row->text(ColumnAction)), tint, QSize(16, 16));
    // The badge goes on after tinting, which would otherwise flatten it to the tint colour.
    if (row->data(ColumnName, AttentionRole).toBool())
        status = addAttentionBadge(status);
    row->setIcon(ColumnName, QIcon(status));

    const QString kindPath = kindIconPath(kind.trimmed());
    if (kindPath.isEmpty()) {
        row->setIcon(ColumnType, QIcon());
    } else {
        // Without a foreground of its own, the type cell borrows the tint of the name column, so
        // both icons agree.
        QColor kindTint = brushColour(row, ColumnType, valid);
        if (!valid)
            kindTint = tint;
        row->setIcon(ColumnType, QIcon(tintedSvgPixmap(kindPath, kindTint, QSize(16, 16))));
    }

    // Provider logos are loaded straight from the resource and keep their own colours.
    const QString provider = providerIconPath(row);
    row->setIcon(ColumnRemoteUrl, provider.isEmpty() ? QIcon() : QIcon(provider));
}

// Strips the asterisks around an emphasised action before storing it: "**Merge**" becomes
// "Merge**" and then "Merge". The plain text matters because the colour table here and the suffix
// table in statusIconPath are looked up by exact match.
void GitTree::setActionCell(QTreeWidgetItem* row, const Vantorel::Str& action) {
    if (!row)
        return;
    QString text = fromStr(action).trimmed();
    if (text.startsWith(QLatin1String("**"))) {
        text = text.mid(2).trimmed();
        if (text.endsWith(QLatin1String("**")))
            text.chop(2);
    }
    row->setText(ColumnAction, text);
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("Commit"), QColor(255, 140, 70)},
        {QStringLiteral("Ready to pull"), QColor(252, 255, 0)},
        {QStringLiteral("Ready to push"), QColor(252, 255, 0)},
        {QStringLiteral("Already up-to-date"), QColor(55, 255, 55)},
        {QStringLiteral("Merge"), QColor(252, 55, 55)},
    };
    // Text outside the table sets no colour, and decorateRow then works with the foreground the
    // row already has.
    const auto colour = colours.constFind(text);
    if (colour != colours.constEnd()) {
        row->setForeground(ColumnName, *colour);
        row->setForeground(ColumnAction, *colour);
    }
    // Must come last, since it reads the action text and name colour written above.
    decorateRow(row);
}

// Brings the watch cell of a repository row to one of two marks: anything but watchedMark,
// including an empty cell, becomes unwatchedMark. Other rows are left alone.
void GitTree::normalizeWatchCell(QTreeWidgetItem* row) {
    if (!isRepositoryRow(row))
        return;
    QString mark = row->text(ColumnWatch);
    if (mark != watchedMark)
        mark = unwatchedMark;
    row->setText(ColumnWatch, mark);
    row->setTextAlignment(ColumnWatch, Qt::AlignHCenter | Qt::AlignVCenter);
    row->setForeground(ColumnWatch, mark == watchedMark ? watchedColour : unwatchedColour);
}

// Finds a key that stays the same when the row is rebuilt. The cleaned path comes first; a "Root"
// row whose path is empty or "." uses rootPath, and a row still without a usable path falls back
// to its name. Rows that end up with the same key share one remembered state.
QString GitTree::rowKey(QTreeWidgetItem* row) const {
    if (!row)
        return QString();
    QString key = cleanedPath(row->text(ColumnPath));
    if ((key.isEmpty() || key == QLatin1String(".")) && row->text(ColumnType) == QLatin1String("Root"))
        key = cleanedPath(fromStr(rootPath));
    if (key.isEmpty() || key == QLatin1String("."))
        key = row->text(ColumnName).trimmed();
    return key;
}

// Must run while the rows are still in the widget, because an item outside it reports itself as
// collapsed. When two rows share a key, the later one in the walk overwrites the stored states.
void GitTree::rememberRowStates(QTreeWidgetItem* row) {
    if (!row)
        return;
    const QString key = rowKey(row);
    if (!key.isEmpty()) {
        rememberedExpanded.insert(key, row->isExpanded());
        const QString watch = row->text(ColumnWatch);
        // An empty watch cell is not stored, so restoreRowState can still fall back to starredKeys
        // for that row.
        if (isRepositoryRow(row) && !watch.isEmpty()) {
            rememberedWatch.insert(key, watch);
            if (watch == watchedMark)
                starredKeys.insert(key);
        }
    }
    for (int i = 0; i < row->childCount(); ++i)
        rememberRowStates(row->child(i));
}

// Needs the row to be in the tree already, since setExpanded does nothing on a detached item. The
// result tells only whether an expanded state was remembered; restoring just the watch mark still
// returns false. Children are not visited.
bool GitTree::restoreRowState(QTreeWidgetItem* row) {
    const QString key = rowKey(row);
    if (key.isEmpty())
        return false;
    bool found = false;
    const auto expanded = rememberedExpanded.constFind(key);
    if (expanded != rememberedExpanded.constEnd()) {
        row->setExpanded(*expanded);
        found = true;
    }
    if (isRepositoryRow(row)) {
        const auto watch = rememberedWatch.constFind(key);
        if (watch != rememberedWatch.constEnd()) {
            // Setting the text alone would leave the cell without its colour and alignment, which
            // normalizeWatchCell adds.
            row->setText(ColumnWatch, *watch);
            normalizeWatchCell(row);
        } else if (starredKeys.contains(key)) {
            row->setText(ColumnWatch, watchedMark);
            normalizeWatchCell(row);
        }
    }
    return found;
}

// Duplicates compare exactly: file names are case-sensitive here.
void GitTree::collectRepositoryPaths(QTreeWidgetItem* row, QStringList& paths) const {
    // Seeded with the paths already in the list, so a caller can gather several subtrees into one
    // list without duplicates.
    QSet<QString> listed(paths.cbegin(), paths.cend());
    collectNewRepositoryPaths(row, paths, listed);
}

// Appends in tree order and keeps the first occurrence of a path. The set has to contain what the
// list contains; repositoryPaths passes one set through all top-level rows to avoid rebuilding it
// for each.
void GitTree::collectNewRepositoryPaths(QTreeWidgetItem* row, QStringList& paths,
                                        QSet<QString>& listed) const {
    if (!row)
        return;
    if (isRepositoryKind(row->text(ColumnType).trimmed())) {
        const QString path = cleanedPath(row->text(ColumnPath));
        if (!path.isEmpty() && !listed.contains(path)) {
            listed.insert(path);
            paths.append(path);
        }
    }
    for (int i = 0; i < row->childCount(); ++i)
        collectNewRepositoryPaths(row->child(i), paths, listed);
}

// Adds to the counters without resetting them, so the caller starts them at zero and may sum over
// several rows. Starred repositories are counted in both.
void GitTree::countRepositories(QTreeWidgetItem* row, int& repositories, int& starred) const {
    if (!row)
        return;
    if (isRepositoryRow(row)) {
        ++repositories;
        if (row->text(ColumnWatch) == watchedMark)
            ++starred;
    }
    for (int i = 0; i < row->childCount(); ++i)
        countRepositories(row->child(i), repositories, starred);
}

QStringList GitTree::repositoryPaths() const {
    QStringList paths;
    QSet<QString> listed;
    QTreeWidget* tree = treeWidget();
    if (!tree)
        return paths;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collectNewRepositoryPaths(tree->topLevelItem(i), paths, listed);
    return paths;
}

// Sorts by taking all rows out and putting the same items back. Nothing is deleted, so the item
// pointers held in the snapshot and in current stay valid throughout.
void GitTree::sortTree() {
    QTreeWidget* tree = treeWidget();
    if (!tree)
        return;
    // Saved first, because taking rows out makes the widget move its current item.
    QTreeWidgetItem* current = tree->currentItem();
    // Items outside the widget report no expanded state, so every state is taken beforehand
    // and put back once all rows are in again.
    QHash<QTreeWidgetItem*, bool> expanded;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        snapshotExpanded(tree->topLevelItem(i), expanded);

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // Numeric mode puts "repo2" before "repo10", and case is ignored. Names that compare equal are
    // ordered by path, this time with case, so rows with different paths get a definite order.
    auto before = [&collator](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int names = collator.compare(a->text(ColumnName).trimmed(), b->text(ColumnName).trimmed());
        if (names != 0)
            return names < 0;
        return a->text(ColumnPath).trimmed().compare(b->text(ColumnPath).trimmed(), Qt::CaseSensitive) < 0;
    };
    // takeChildren detaches the items, which lets addChildren accept them again in sorted order;
    // it ignores items that still have a parent. A std::function is used so the lambda can call
    // itself.
    std::function<void(QTreeWidgetItem*)> sortChildren = [&](QTreeWidgetItem* row) {
        QList<QTreeWidgetItem*> children = row->takeChildren();
        std::sort(children.begin(), children.end(), before);
        for (QTreeWidgetItem* child : children)
            sortChildren(child);
        row->addChildren(children);
    };

    // The old value is put back at the end instead of false, so a caller that had already set
    // suppress finds it still set. It stays on through setCurrentItem, which emits selection
    // signals.
    const bool wasSuppressed = suppress;
    suppress = true;
    QList<QTreeWidgetItem*> rows;
    // Ownership passes from the widget to this list until addTopLevelItems hands the rows back, so
    // there must be no early return in between.
    while (tree->topLevelItemCount() > 0)
        rows.append(tree->takeTopLevelItem(0));
    std::sort(rows.begin(), rows.end(), before);
    for (QTreeWidgetItem* row : rows)
        sortChildren(row);
    tree->addTopLevelItems(rows);
    for (auto it = expanded.constBegin(); it != expanded.constEnd(); ++it)
        it.key()->setExpanded(it.value());
    if (current)
        tree->setCurrentItem(current);
    suppress = wasSuppressed;
}

} // namespace brantel::tree

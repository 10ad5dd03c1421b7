/*
 * Shows stored audit rows in a tree beside a read-only detail pane. setRows keeps the rows and
 * makes one tree item for each; a click finds the row again by the id text in the item's first
 * column and fills the pane from it. The tree and the kept rows must therefore change together. A
 * stored report is parsed anew each time its row is shown.
 */
#include "PrivacyAnalysisWidget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>

#include "PrivacyAuditReport.h"
#include "DatabaseRowText.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

// Like atoi, without its undefined overflow: the leading integer, 0 when there is none.
int leadingInteger(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const long value = std::strtol(bytes.constData(), nullptr, 10);
    // Clamps where long is wider than int: "99999999999" gives INT_MAX, while "12 files" gives 12.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

QLineEdit* readOnlyLine(QWidget* parent, const char* name) {
    auto* line = new QLineEdit(parent);
    // The object name lets findChild and style sheets reach the field.
    line->setObjectName(QString::fromLatin1(name));
    line->setReadOnly(true);
    return line;
}

} // namespace

// Each widget is created with a parent, and layouts and splitters only move it to another one, so
// Qt deletes them all with this widget.
PrivacyAnalysisWidget::PrivacyAnalysisWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PrivacyAnalysisWidget"));
    commitHash = readOnlyLine(this, "commitHash");
    riskLevel = readOnlyLine(this, "riskLevel");
    issuesCount = readOnlyLine(this, "issuesCount");
    fileName = readOnlyLine(this, "fileName");
    patch = new QTextEdit(this);
    patch->setObjectName(QStringLiteral("patchView"));
    patch->setReadOnly(true);
    // Keeps each patch line on one line, so the leading plus and minus signs stay in one column.
    patch->setLineWrapMode(QTextEdit::NoWrap);
    report = new QTextEdit(this);
    report->setObjectName(QStringLiteral("reportView"));
    report->setReadOnly(true);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("findingsTree"));
    tree->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Commit"), QStringLiteral("File"), QStringLiteral("Risk")});

    auto* details = new QWidget(this);
    auto* fields = new QFormLayout();
    fields->addRow(QStringLiteral("Commit:"), commitHash);
    fields->addRow(QStringLiteral("Risk level:"), riskLevel);
    fields->addRow(QStringLiteral("Issues:"), issuesCount);
    fields->addRow(QStringLiteral("File:"), fileName);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->addLayout(fields);
    auto* views = new QSplitter(Qt::Vertical, details);
    views->addWidget(patch);
    views->addWidget(report);
    detailsLayout->addWidget(views);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(tree);
    splitter->addWidget(details);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    connect(tree, &QTreeWidget::itemClicked, this, &PrivacyAnalysisWidget::onCommitSelected);
}

void PrivacyAnalysisWidget::setRows(const Vantorel::List<Vantorel::GameScript>& newRows) {
    rows = newRows;
    tree->clear();
    for (int i = 0; i < rows.getCount(); ++i) {
        Vantorel::GameScript& row = rows.get(i);
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, databaseRowText(row, "id"));
        // Only the display is cut to ten characters; the detail pane takes the full hash from the
        // row.
        item->setText(1, databaseRowText(row, "commit_hash").left(10));
        item->setText(2, databaseRowText(row, "filename"));
        item->setText(3, databaseRowText(row, "risk_level"));
    }
}

// Compares ids as text, and the first match wins. An id that matches no row leaves the pane as it
// was.
void PrivacyAnalysisWidget::onCommitSelected(QTreeWidgetItem* item, int) {
    if (!item)
        return;
    const QByteArray picked = item->text(0).toUtf8();
    for (int i = 0; i < rows.getCount(); ++i) {
        Vantorel::GameScript& row = rows.get(i);
        // A row without an id column cannot be picked, even by an item whose id text is empty.
        if (!row.has(Vantorel::Str("id")))
            continue;
        if (databaseRowText(row, "id").toUtf8() == picked) {
            showFindingRow(row);
            return;
        }
    }
}

void PrivacyAnalysisWidget::showFindingRow(Vantorel::GameScript& row) {
    commitHash->setText(databaseRowText(row, "commit_hash"));
    riskLevel->setText(databaseRowText(row, "risk_level"));
    // Shows a plain number whatever the column holds; an empty value appears as 0.
    issuesCount->setText(QString::number(leadingInteger(databaseRowText(row, "issues_count"))));
    fileName->setText(databaseRowText(row, "filename"));
    // Plain text, so markup inside a patch is shown and not interpreted.
    patch->setPlainText(databaseRowText(row, "diff"));
    const QString stored = databaseRowText(row, "json_report");
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    // False for an empty text, for broken JSON and for a JSON array; all of these are shown as
    // they are stored.
    if (document.isObject()) {
        // The renderer inserts at the cursor and clears nothing, so without this the previous
        // report would stay in the view.
        report->clear();
        renderPrivacyAuditReport(report, document.object());
    } else {
        report->setPlainText(stored);
    }
}

} // namespace brantel::ai

/*
 * Shows two modal dialogs: the details of an agent run and the review of an approval artifact.
 * Each function builds its dialog on the stack, fills it from its arguments and hands it to the
 * prompts layer, which blocks until it closes. The child widgets belong to the dialog and go with
 * it. Neither dialog writes to the repository; their only outward effects are the clipboard and,
 * for the review, the panel's status line.
 */
#include "AgentRunDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "AgentLabels.h"
#include "AgentMarkdownView.h"
#include "AgentRunDisplay.h"
#include "Prompts.h"

namespace Agentic {

namespace {

// Appended to the style sheet of both dialogs so that their buttons look alike.
const char* const buttonStyle = "QPushButton { background: #2A2F39; color: #DCE2EA; border: 1px solid #3A414D; "
                                "border-radius: 6px; padding: 6px 10px; }"
                                "QPushButton:hover { background: #333A46; }";

// With both link settings off, a click in the browser neither navigates nor starts an external
// program. The parent owns the browser; addTab later moves it into the tab widget's pages.
QTextBrowser* plainBrowser(QWidget* parent)
{
    auto* browser = new QTextBrowser(parent);
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    return browser;
}

} // namespace

// The run is read completely before the dialog is executed, and the copy button holds its own copy
// of the folder. Nothing shown follows later changes to the run.
void showAgentRunDetailsDialog(QWidget* parent, const AgentRunResult& run)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Repository Agent Run Details"));
    dialog.resize(820, 560);
    dialog.setStyleSheet(
        QStringLiteral("QDialog { background: #24272F; color: #DCE2EA; }"
                       "QTabWidget::pane { border: 1px solid #343A46; background: #1F232B; }"
                       "QTabBar::tab { background: #2A2F39; color: #C9D1D9; padding: 7px 12px; border: 1px solid #343A46; }"
                       "QTabBar::tab:selected { background: #343B48; color: white; }"
                       "QTextBrowser, QTableWidget { background: #1B1F27; color: #DCE2EA; border: 1px solid #343A46; "
                       "selection-background-color: #2F81F7; }"
                       "QHeaderView::section { background: #303642; color: #DCE2EA; border: none; padding: 5px; }") +
        QLatin1String(buttonStyle));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto* tabs = new QTabWidget(&dialog);
    QTextBrowser* overview = plainBrowser(tabs);
    // setHtml is acceptable for these values only because agentRunSummaryHtml escapes each of
    // them; a new field there has to be escaped as well.
    overview->setHtml(agentRunSummaryHtml(run));
    tabs->addTab(overview, QStringLiteral("Overview"));

    // The row count is fixed here from the traces, so the loop below only fills cells and never
    // inserts rows. A run without traces shows just the header.
    auto* table = new QTableWidget(int(run.tool_traces.size()), 5, tabs);
    table->setHorizontalHeaderLabels({QStringLiteral("Tool"), QStringLiteral("Status"), QStringLiteral("Time"),
                                      QStringLiteral("Command"), QStringLiteral("Error")});
    for (int row = 0; row < run.tool_traces.size(); ++row) {
        const AgentToolTrace& trace = run.tool_traces.at(row);
        // The order must match the header labels above, and the array's length must match the
        // column count of 5 used in the constructor and the loop.
        const QString cells[] = {trace.tool_name, trace.status, formatAgentDuration(trace.duration_ms),
                                 toolTraceCommandText(trace), trace.error_summary};
        // setItem passes ownership of the new item to the table.
        for (int column = 0; column < 5; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->verticalHeader()->hide();
    table->setAlternatingRowColors(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The three short columns take the width of their contents, and Command and Error share what
    // is left. Without the stretch a long command would push the error text out of sight.
    for (int column = 0; column < 3; ++column)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    table->horizontalHeader()->setStretchLastSection(true);
    tabs->addTab(table, QStringLiteral("Tools"));

    QTextBrowser* evidence = plainBrowser(tabs);
    // The JSON goes in as plain text, so markup inside a tool's output is shown as characters and
    // not rendered.
    evidence->setPlainText(QString::fromUtf8(QJsonDocument(run.toJson()).toJson(QJsonDocument::Indented)));
    tabs->addTab(evidence, QStringLiteral("Evidence JSON"));
    layout->addWidget(tabs, 1);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* copy = buttons->addButton(QStringLiteral("Copy Evidence Path"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    // The folder is copied into the lambda, so the button does not depend on the caller's run
    // object.
    const QString folder = run.run_directory;
    QObject::connect(copy, &QPushButton::clicked, &dialog, [folder] { QApplication::clipboard()->setText(folder); });
    // The Close button has the reject role, so it arrives as rejected, not accepted. Without this
    // connection it would not close the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    brantel::prompts().exec(&dialog);
}

void showApprovalArtifactDialog(QWidget* panel, QLabel* panelStatus, const QString& label, const QByteArray& content)
{
    // Decoded once and used for both the view and the copy button. Bytes that are not valid UTF-8
    // become replacement characters, so a copied text can differ from the artifact's bytes.
    const QString text = QString::fromUtf8(content);
    // The label alone decides, in any case and at any place; the content is not looked at.
    // "Proposed.PATCH" opens the plain-text view, "plan.md" the Markdown one. The same flag picks
    // the titles, the notice and the button text.
    const bool patch = label.contains(QLatin1String("patch"), Qt::CaseInsensitive);
    QDialog dialog(panel);
    dialog.setWindowTitle(patch ? QStringLiteral("Review Proposed Patch") : QStringLiteral("Review Approval Artifact"));
    dialog.resize(860, 620);
    // The rules with an object name apply only to labels created below with that same name. The
    // general QLabel rule at the end does not override them, because a selector with an object
    // name is more specific.
    dialog.setStyleSheet(
        QStringLiteral("QDialog { background: #24272F; color: #DCE2EA; }"
                       "QFrame#ApprovalArtifactNotice { background: #1B1F27; border: 1px solid #343A46; border-radius: 12px; }"
                       "QLabel#ApprovalArtifactTitle { color: #F0F6FC; font-size: 16px; font-weight: 800; }"
                       "QLabel#ApprovalArtifactMeta { color: #8B949E; font-size: 12px; }"
                       "QPlainTextEdit { background: #1B1F27; color: #DCE2EA; border: 1px solid #343A46; "
                       "selection-background-color: #2F81F7; font-family: Menlo, Consolas, monospace; font-size: 12px; }"
                       "QLabel { color: #DCE2EA; }") +
        QLatin1String(buttonStyle));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* notice = new QFrame(&dialog);
    notice->setObjectName(QStringLiteral("ApprovalArtifactNotice"));
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(12, 11, 12, 11);
    noticeLayout->setSpacing(4);
    noticeLayout->addWidget(plainLabel(patch ? QStringLiteral("Patch Preview") : QStringLiteral("Styled Markdown Preview"),
                                       QStringLiteral("ApprovalArtifactTitle"), notice));
    // A blank label would leave an empty line in the notice, so a general word stands in for it.
    QLabel* meta = plainLabel(label.trimmed().isEmpty() ? QStringLiteral("artifact") : label,
                              QStringLiteral("ApprovalArtifactMeta"), notice);
    // Lets the user select the label text with the mouse, for example to copy an artifact's name.
    meta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeLayout->addWidget(meta);
    QLabel* status = plainLabel(patch ? QStringLiteral("Review only. Corvane will not apply this patch from this dialog.")
                                      : QStringLiteral("Review only. Live repository changes still require the approval "
                                                       "button in Ask Repository."),
                                QStringLiteral("ApprovalStatus"), notice);
    status->setWordWrap(true);
    noticeLayout->addWidget(status);
    layout->addWidget(notice);

    if (patch) {
        auto* box = new QPlainTextEdit(&dialog);
        box->setReadOnly(true);
        // Wrapped lines would blur where a patch line starts and which of them begin with a plus
        // or minus, so long lines scroll sideways.
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->setPlainText(text);
        layout->addWidget(box, 1);
    } else {
        // The stretch factor of 1 gives the preview all spare height, while the notice and the
        // buttons keep their own.
        layout->addWidget(createArtifactMarkdownView(text, &dialog), 1);
    }

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* copy = buttons->addButton(patch ? QStringLiteral("Copy Patch") : QStringLiteral("Copy Markdown"),
                                           QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    // Copies the decoded source text, not what the view renders, so headings, image references and
    // other Markdown marks are kept.
    QObject::connect(copy, &QPushButton::clicked, &dialog, [text] { QApplication::clipboard()->setText(text); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // The label is optional and may be null. It is set before exec, which blocks, so the panel
    // already shows the message while the dialog is open.
    if (panelStatus)
        panelStatus->setText(QStringLiteral("Showing %1 preview. No files were changed.").arg(label));
    brantel::prompts().exec(&dialog);
}

} // namespace Agentic

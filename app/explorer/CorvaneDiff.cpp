// The explorer's working-tree diff: the diff window, the side panel's diff, the renderer they
// share with the file preview, and the background diff with its progress window.
#include "Corvane.h"
#include "Prompts.h"

#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <git2.h>

#include "CorvaneForm.h"
#include "DiffTextView.h"
#include "DiffWorkdir.h"
#include "GitCommands.h"
#include "GuiEvents.h"
#include "QueuedCall.h"
#include "RepoLoader.h"
#include "Themes.h"

namespace {

// The index against the working folder, white space amounts ignored, as the command port
// prints it (with its per-file truncation notes); empty when no diff could be built.
QString workingTreeDiffText(git_repository* repository)
{
    const char* arguments[] = {"git_diff\n", "--ignore-space-change"};
    brantel::explorer::runDiffCommand(repository, 2, arguments);
    const Vantorel::Str& text = brantel::explorer::diffOutputText;
    return QString::fromUtf8(text.c_str() ? text.c_str() : "", text.length());
}

} // namespace

void Corvane::displayDiffInTextEdit(QTextEdit* edit, const QString& diff, QDiffList* list, const brantel::Theme& theme,
                                    int fontSize)
{
    if (!edit)
        return;
    edit->setStyleSheet(QStringLiteral("color: %1; background-color: %2; font-size: %3pt")
                            .arg(theme.textColor, theme.backgroundColor)
                            .arg(fontSize));
    edit->setWindowTitle(QStringLiteral("Git diff"));
    edit->clear();
    if (list) {
        list->textEdit = edit;
        connect(list, &QListWidget::itemClicked, list, &QDiffList::Clicked);
    }
    brantel::views::renderDiffLines(edit, diff, list, brantel::views::DiffPalette::fromTheme(theme),
                                    &brantel::views::diffHeaderLabel);
}

void Corvane::diff()
{
    if (!openRepo())
        return;
    const QString text = workingTreeDiffText(repository);
    if (text.trimmed().isEmpty()) {
        closeRepo();
        // An empty window would draw nothing and say nothing.
        brantel::prompts().information(this, QStringLiteral("Diff"),
                                       QStringLiteral("There is nothing to show: no file of the working tree has "
                                                      "changes that are not staged."));
        return;
    }

    // A window of its own per call, kept after it is closed as the explorer always did.
    auto* window = new QWidget(nullptr);
    window->setObjectName(QStringLiteral("tab_2"));
    auto* layout = new QVBoxLayout(window);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* splitter = new QSplitter(Qt::Horizontal, window);
    splitter->setObjectName(QStringLiteral("splitter"));
    auto* view = new QTextEdit(splitter);
    view->setObjectName(QStringLiteral("textEdit_diff"));
    view->setLineWrapMode(QTextEdit::NoWrap);
    auto* list = new QDiffList;
    list->setObjectName(QStringLiteral("listWidget"));
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    policy.setHorizontalStretch(0);
    list->setSizePolicy(policy);
    splitter->addWidget(view);
    splitter->addWidget(list);
    splitter->setSizes({1000, 50});
    layout->addWidget(splitter);

    displayDiffInTextEdit(view, text, list, brantel::defaultDiffTheme, 10);
    view->verticalScrollBar()->setValue(0);
    window->resize(960, 540);
    brantel::resizeForDpi(window, 96.0f);
    window->show();
    view->verticalScrollBar()->setValue(0);
    closeRepo();
}

void Corvane::commitDiff(QTextEdit* edit, QListWidget* list, QWidget* receiver, void (*)(QListWidgetItem*))
{
    if (!openRepo())
        return;
    if (edit)
        edit->clear();
    if (list)
        list->clear();
    const QString text = workingTreeDiffText(repository);
    if (edit) {
        edit->setStyleSheet(QStringLiteral("color: black; background-color: white "));
        edit->setWindowTitle(QStringLiteral("Git diff"));
        if (list && receiver)
            connect(list, SIGNAL(itemClicked(QListWidgetItem*)), receiver, SLOT(diffFuncPtr(QListWidgetItem*)),
                    Qt::UniqueConnection);
        brantel::views::renderDiffLines(edit, text, list, brantel::views::DiffPalette::light(),
                                        &brantel::views::diffHeaderLabel);
        edit->verticalScrollBar()->setValue(0);
    }
    closeRepo();
}

void Corvane::startDiffProcessing()
{
    if (diffThread && diffThread->joinable()) {
        // The running diff stops at its next callback; its own finishing call still follows.
        diffCancel.store(true);
        diffThread->join();
    }
    diffThread.reset();
    diffCancel.store(false);

    auto* loader = new brantel::RepoLoader(ui->treeWidget, 24, 20, false);
    loader->setWindowModality(Qt::WindowModal);
    loader->show();
    loader->raise();
    auto* timer = new QTimer(loader);
    connect(timer, &QTimer::timeout, loader, [this, loader] {
        loader->setProgress(static_cast<int>(diffProgress.load(std::memory_order_relaxed) * 10.0f));
        brantel::processGuiEvents();
    });
    timer->start(5);

    // The handle is opened here: its path comes from a widget, which only the GUI thread reads.
    if (!threadRepository)
        openThreadRepo();
    const int run = ++diffRun;
    const QPointer<brantel::RepoLoader> guardedLoader(loader);
    diffThread = std::make_unique<std::thread>([this, guardedLoader, run] {
        git_index* index = nullptr;
        if (threadRepository && git_repository_index(&index, threadRepository) != 0)
            index = nullptr;
        auto result = std::make_shared<brantel::views::DiffWorkdirResult>(
            brantel::views::diffWorkdirToText(threadRepository, index, &diffProgress, &diffCancel));
        // The explorer joins this thread before it goes, so `this` is alive while the call is posted.
        brantel::invokeQueued(
            this,
            [this, guardedLoader, result, run] {
                fileTreeState.lineCounts = std::move(result->lineCounts);
                fileTreeState.diffText = std::move(result->diffText);
                if (guardedLoader) {
                    guardedLoader->close();
                    guardedLoader->deleteLater();
                }
                // A later run may already own diffThread; only this run's thread is joined here.
                if (run == diffRun && diffThread && diffThread->joinable()) {
                    diffThread->join();
                    diffThread.reset();
                }
                emit diffProcessingFinished();
            });
    });
    brantel::processGuiEvents();
}

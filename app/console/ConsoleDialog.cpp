/*
 * Shows log messages on five text pages, one per channel, and turns typed commands into a signal.
 * Log callbacks pass their text to postConsoleMessage, which emits a queued signal, so the widgets
 * are changed on the dialog's own thread. The slot there adds the text to the page's batch, and
 * one deferred flush inserts what has gathered; the page accessors flush first, so callers see
 * that text too. Info entries can also arrive through the log history that update() polls, and a
 * bounded list of delivered texts stops them from appearing twice. An atomic pointer publishes the
 * dialog to the callbacks, and the destructor withdraws it.
 */
#include "ConsoleDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "ConsoleDialogForm.h"
#include "ConsoleDialogStyle.h"
#include "Log.h"
#include "LogHistory.h"
#include "QueuedCall.h"

namespace brantel::console {

namespace {

// Null while no console exists; messages posted then are dropped.
std::atomic<ConsoleDialog*> currentConsole{nullptr};
std::atomic<bool> statusMirror{true};

// Applies to the page documents, which discard their oldest blocks beyond it, and is also handed
// to the batches.
constexpr int pageBlockLimit = 8024;
// Longer runs without a line end are broken on the pages (the log files keep them whole).
constexpr int pageLineLimit = 4096;
// update() reads history indexes up to this value after a wrap, so it has to agree with the size
// of the history's ring.
constexpr int infoHistoryCapacity = 100;

// The info texts that went through the info callback and may still sit in the info
// history, so that update() does not append them a second time. Bounded by the history's
// capacity: update() never sees older entries than that.
std::mutex infoDeliveredLock;
std::deque<QByteArray> infoDelivered;

void rememberInfoDelivered(const Vantorel::Str& message) {
    std::lock_guard<std::mutex> guard(infoDeliveredLock);
    infoDelivered.emplace_back(message.c_str());
    if (infoDelivered.size() > static_cast<size_t>(infoHistoryCapacity))
        infoDelivered.pop_front();
}

// Removes a single match, so repeated texts are paired one for one: a line delivered twice has two
// records and is suppressed twice, while a third copy in the history would still be shown.
bool takeInfoDelivered(const QByteArray& text) {
    std::lock_guard<std::mutex> guard(infoDeliveredLock);
    for (auto it = infoDelivered.begin(); it != infoDelivered.end(); ++it) {
        if (*it == text) {
            infoDelivered.erase(it);
            return true;
        }
    }
    return false;
}

// Without a console nothing is recorded as delivered, which leaves those entries for update() to
// pick up from the history.
void infoCallback(Vantorel::Str message) {
    if (!currentConsole.load(std::memory_order_acquire))
        return;
    rememberInfoDelivered(message);
    postConsoleMessage(message, "Info");
}

// The channel name passed here and in the callbacks below must be one that channelPage() knows,
// otherwise the slot discards the message.
void errorCallback(Vantorel::Str message) {
    postConsoleMessage(message, "Error");
}

void warningCallback(Vantorel::Str message) {
    postConsoleMessage(message, "Warning");
}

void debugCallback(Vantorel::Str message) {
    postConsoleMessage(message, "Debug");
}

void printCallback(Vantorel::Str message) {
    postConsoleMessage(message, "Print");
}

void scrollToEnd(QPlainTextEdit* page) {
    QScrollBar* bar = page->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Uses a cursor of its own, so the reader's selection is not overwritten. insertText adds no line
// break: "ab" followed by "c\n" becomes the single line "abc".
void appendAtEnd(QPlainTextEdit* page, const QString& text) {
    QTextCursor cursor(page->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

QLabel* headerLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The style hint makes Qt choose another monospaced font where the named family is not installed.
QFont consoleMonoFont() {
    QFont font(QStringLiteral("Menlo"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(12);
    return font;
}

} // namespace

// The form has to be set up first, because the later steps rearrange its widgets. The command line
// and SSH fields start hidden, and styling is left to the first setVisible(true).
ConsoleDialog::ConsoleDialog(QWidget* parent) : QDialog(parent), ui(new ConsoleDialogForm) {
    ui->setupUi(this);
    mainWindow = parent;

    setObjectName(QStringLiteral("ConsoleDialogRoot"));
    setMinimumSize(860, 560);
    ui->verticalLayout_6->setContentsMargins(24, 22, 24, 24);
    ui->verticalLayout_6->setSpacing(16);
    buildHeader();

    ui->verticalLayout_7->setContentsMargins(0, 0, 0, 0);
    ui->verticalLayout_7->setSpacing(0);
    ui->formLayout->setContentsMargins(0, 0, 0, 0);
    ui->formLayout->setHorizontalSpacing(8);
    ui->formLayout->setVerticalSpacing(8);
    ui->widgetCommander->setMinimumHeight(88);
    ui->widgetCommander->setMaximumHeight(112);
    ui->widgetCommander->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui->inputBox->setMinimumHeight(66);

    buildCommandShell();

    ui->tabWidget->setDocumentMode(false);
    ui->tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui->verticalLayout_6->setStretchFactor(ui->tabWidget, 1);
    ui->verticalLayout_6->setStretchFactor(ui->widgetCommander, 0);

    for (QWidget* page : pages()) {
        page->setAutoFillBackground(false);
        // A plain QWidget needs this attribute to paint the background that a style sheet gives
        // it.
        page->setAttribute(Qt::WA_StyledBackground, true);
        if (QLayout* layout = page->layout()) {
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
    }
    wrapPages();

    // QTabWidget has no accessor for its inner stack, so it is looked up as a child.
    if (auto* stack = ui->tabWidget->findChild<QStackedWidget*>()) {
        stack->setAutoFillBackground(false);
        stack->setAttribute(Qt::WA_StyledBackground, true);
    }

    ui->widgetCommander->hide();
    ui->label_2->hide();
    ui->inputBox->hide();
    commandShell->hide();
    hideSshFields();

    for (QPlainTextEdit* view : pageViews()) {
        view->document()->setMaximumBlockCount(pageBlockLimit);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    if (QLineEdit* line = ui->inputBox->lineEdit())
        line->setPlaceholderText(QStringLiteral("Type a console command..."));

    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &ConsoleDialog::pageChanged);
    ui->tabWidget->setCurrentIndex(0);

    // Published before the callbacks are registered, since they drop their message while the
    // pointer is null.
    currentConsole.store(this, std::memory_order_release);
    Vantorel::Log::registerCallback(errorCallback, Vantorel::Log::Error);
    Vantorel::Log::registerCallback(debugCallback, Vantorel::Log::Debug);
    Vantorel::Log::registerCallback(printCallback, Vantorel::Log::Print);
    Vantorel::Log::registerCallback(infoCallback, Vantorel::Log::Info);
    Vantorel::Log::registerCallback(warningCallback, Vantorel::Log::Warning);

    // Queued even within one thread: emitting merely posts an event, so logging code never waits
    // for widget work, and a message logged while the slot runs is handled after it instead of
    // recursing.
    connect(this, &ConsoleDialog::queueMessageSignal, this, &ConsoleDialog::queueMessageSlot,
            Qt::QueuedConnection);
    // One batch per page, in the order of pageViews(); the slot and flushPages() rely on equal
    // indexes.
    batches.assign(pageViews().size(), ConsolePageBatch(pageLineLimit, pageBlockLimit));
}

ConsoleDialog::~ConsoleDialog() {
    // The product's console lives as long as the process; a destroyed one must not stay
    // reachable from the log callbacks.
    ConsoleDialog* self = this;
    // Clears the pointer only if it still names this dialog, so a console published later stays in
    // place. The exchange overwrites its first argument on failure, hence the local copy of this.
    currentConsole.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    delete ui;
}

void ConsoleDialog::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("consoleHeader"));
    header->setMinimumHeight(92);
    header->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 16, 22, 16);
    row->setSpacing(18);

    QLabel* badge = headerLabel(header, "consoleBadge", QStringLiteral("$_"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(58, 58);
    row->addWidget(badge, 0);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(headerLabel(header, "consoleKicker", QStringLiteral("OSTREL CONSOLE")));
    texts->addWidget(headerLabel(header, "consoleTitle", QStringLiteral("Runtime Console")));
    QLabel* subtitle =
        headerLabel(header, "consoleSubtitle",
                    QStringLiteral("Review runtime traces, issue commands, and keep the session "
                                   "observable."));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    // Index 0 puts the header above the widgets the form has already laid out.
    ui->verticalLayout_6->insertWidget(0, header);
}

void ConsoleDialog::buildCommandShell() {
    commandShell = new QWidget(ui->widgetCommander);
    commandShell->setObjectName(QStringLiteral("consoleCommandShell"));
    commandShell->setAttribute(Qt::WA_StyledBackground, true);
    commandShell->setMinimumHeight(78);
    commandShell->setMaximumHeight(108);
    commandShell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(commandShell);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);

    commandEdit = new QPlainTextEdit(commandShell);
    commandEdit->setObjectName(QStringLiteral("consoleCommandEdit"));
    commandEdit->setPlaceholderText(QStringLiteral("Type a console command..."));
    // Tab moves the focus on instead of typing a tab character into the command.
    commandEdit->setTabChangesFocus(true);
    commandEdit->setFrameShape(QFrame::NoFrame);
    commandEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    commandEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    commandEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    commandEdit->setFont(consoleMonoFont());
    row->addWidget(commandEdit, 1);

    QLabel* glyph = headerLabel(commandShell, "consoleCommandGlyph", QStringLiteral("_"));
    glyph->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(glyph, 0);

    ui->verticalLayout_7->addWidget(commandShell);
    // Routes the editor's key presses through eventFilter(), where Return submits the command.
    commandEdit->installEventFilter(this);
}

std::array<QWidget*, 5> ConsoleDialog::pages() const {
    return {ui->tab, ui->tab_2, ui->tab_3, ui->tab_4, ui->tab_5};
}

// The order is a contract: positions here are batch indexes, and update() writes to batch 0 as the
// Info page.
std::array<QPlainTextEdit*, 5> ConsoleDialog::pageViews() const {
    return {ui->plainTextEdit_info, ui->plainTextEdit_print, ui->plainTextEdit_error, ui->plainTextEdit_warning,
            ui->plainTextEdit_debug};
}

// Puts a frame between each page and its text view to carry the margins and the styled border
// area. From then on the view's parent is the frame, no longer the page.
void ConsoleDialog::wrapPages() {
    for (QPlainTextEdit* view : pageViews()) {
        QWidget* page = view->parentWidget();
        QLayout* layout = page ? page->layout() : nullptr;
        if (!layout)
            continue;
        auto* frame = new QFrame(page);
        frame->setObjectName(QStringLiteral("consoleLogOutputFrame"));
        frame->setFrameShape(QFrame::NoFrame);
        frame->setAttribute(Qt::WA_StyledBackground, true);
        frame->setAutoFillBackground(false);
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(14, 14, 14, 14);
        frameLayout->setSpacing(0);
        // replaceWidget hands back the layout item that held the view, and the caller owns it.
        // Deleting it frees the item and not the view, which addWidget then moves into the frame.
        delete layout->replaceWidget(view, frame);
        frameLayout->addWidget(view);
    }
}

// The flag makes the styling a one-time step; later shows go straight to QDialog.
void ConsoleDialog::setVisible(bool visible) {
    // The style sheets are most of the dialog's construction, and most starts never show it.
    if (visible && !styled) {
        styled = true;
        applyStyleSheets();
    }
    QDialog::setVisible(visible);
}

void ConsoleDialog::applyStyleSheets() {
    commandEdit->verticalScrollBar()->setStyleSheet(consolePageScrollBarStyle());
    commandEdit->horizontalScrollBar()->setStyleSheet(consolePageScrollBarStyle());
    // The object name becomes an id selector, for example QWidget#tab_2, which keeps the rule from
    // spreading to the widgets inside the page.
    for (QWidget* page : pages())
        page->setStyleSheet(
            QStringLiteral("QWidget#%1 { background: #282c36; border: none; }").arg(page->objectName()));
    setStyleSheet(consoleDialogStyleSheet());
    if (auto* stack = ui->tabWidget->findChild<QStackedWidget*>())
        stack->setStyleSheet(QStringLiteral("QStackedWidget { background: #282c36; border: none; }"));
    stylePages();
}

void ConsoleDialog::stylePages() {
    for (QPlainTextEdit* view : pageViews()) {
        view->setFont(consoleMonoFont());
        view->setFrameShape(QFrame::NoFrame);
        view->setContentsMargins(0, 0, 0, 0);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        view->setAutoFillBackground(false);
        // The text is painted on the viewport, a separate widget, so both need transparent brushes
        // for the page colour to show through.
        for (QWidget* surface : {static_cast<QWidget*>(view), view->viewport()}) {
            QPalette palette = surface->palette();
            // A palette keeps separate brushes per group; setting just the active one would bring
            // the old background back once the window loses focus.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                palette.setBrush(group, QPalette::Base, Qt::transparent);
                palette.setBrush(group, QPalette::Window, Qt::transparent);
            }
            surface->setPalette(palette);
        }
        view->viewport()->setAttribute(Qt::WA_StyledBackground, false);
        view->viewport()->setAutoFillBackground(false);
        view->viewport()->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        view->setStyleSheet(QString());
        view->verticalScrollBar()->setStyleSheet(consolePageScrollBarStyle());
        view->horizontalScrollBar()->setStyleSheet(consolePageScrollBarStyle());
    }
}

void ConsoleDialog::hideSshFields() {
    for (QWidget* field : std::initializer_list<QWidget*>{
             ui->lineEdit_username, ui->label, ui->lineEdit_hostname, ui->lineEdit_path, ui->label_3,
             ui->label_4, ui->label_5, ui->spinBox_port})
        field->hide();
}

// The form's own label and combo box stay hidden in either case, as the command editor takes their
// place. With hideSsh false the SSH fields are left as they are, not shown.
void ConsoleDialog::setCommandLineVisible(bool visible, bool hideSsh) {
    ui->widgetCommander->setVisible(visible);
    commandShell->setVisible(visible);
    ui->label_2->hide();
    ui->inputBox->hide();
    if (hideSsh)
        hideSshFields();
}

QComboBox* ConsoleDialog::inputBox() const {
    return ui->inputBox;
}

// Flushes first so the caller sees the text already batched. Messages whose queued slot has not
// run yet are still missing.
QPlainTextEdit* ConsoleDialog::infoPage() const {
    flushPages();
    return ui->plainTextEdit_info;
}

void ConsoleDialog::setSshPath(const Vantorel::Str& path) {
    ui->lineEdit_path->setText(QString::fromUtf8(path.c_str()));
}

void ConsoleDialog::setSshTarget(const Vantorel::Str& user, const Vantorel::Str& host, int port) {
    ui->lineEdit_username->setText(QString::fromUtf8(user.c_str()));
    ui->lineEdit_hostname->setText(QString::fromUtf8(host.c_str()));
    // A spin box clamps the value to its own range.
    ui->spinBox_port->setValue(port);
}

QPlainTextEdit* ConsoleDialog::pageForChannel(const QString& name) const {
    flushPages();
    return channelPage(name);
}

// The lookup without a flush. The slot uses it for every message, where pageForChannel() would
// flush each time and undo the batching. Names are case-sensitive, and an unknown one gives null.
QPlainTextEdit* ConsoleDialog::channelPage(const QString& name) const {
    if (name == QLatin1String("Info"))
        return ui->plainTextEdit_info;
    if (name == QLatin1String("Warning"))
        return ui->plainTextEdit_warning;
    if (name == QLatin1String("Error"))
        return ui->plainTextEdit_error;
    if (name == QLatin1String("Debug"))
        return ui->plainTextEdit_debug;
    if (name == QLatin1String("Print"))
        return ui->plainTextEdit_print;
    return nullptr;
}

// Discards what an earlier capture left behind. Text is collected as the slot handles it, so a
// message still in the event queue when takeInfoCapture() is called is not part of the result.
void ConsoleDialog::beginInfoCapture() {
    capturingInfo = true;
    infoCapture.clear();
}

QString ConsoleDialog::takeInfoCapture() {
    capturingInfo = false;
    return std::exchange(infoCapture, QString());
}

void ConsoleDialog::queueMessageSlot(QString msg, QString tab) {
    QPlainTextEdit* page = channelPage(tab);
    if (!page)
        return;
    const std::array<QPlainTextEdit*, 5> views = pageViews();
    // The search cannot miss, because channelPage() returns one of these views. The Error page,
    // for instance, is third and maps to batch 2.
    batches[size_t(std::find(views.begin(), views.end(), page) - views.begin())].append(msg);
    // Every message queued before this one is already in its batch when the flush runs, so a
    // burst reaches each page as one insert.
    if (!flushQueued) {
        flushQueued = true;
        brantel::invokeQueued(this, [this] { flushPages(); });
    }
    // The capture takes the message itself, independent of when the batch is flushed.
    if (capturingInfo && page == ui->plainTextEdit_info)
        infoCapture.append(msg);

    // The status bar is the user's: it shows the errors, never the engine's info, debug and
    // warning traces (drawing steps, font lookups), which the pages keep.
    if (page != ui->plainTextEdit_error || !statusMirror.load(std::memory_order_acquire))
        return;
    // With a parent that is not a main window, errors appear on their page alone.
    auto* window = qobject_cast<QMainWindow*>(mainWindow.data());
    if (!window)
        return;
    // One line: the message's own line breaks separate words ("remote:\norigin").
    const QString line = msg.simplified();
    QStatusBar* bar = window->statusBar();
    // The timeout is in milliseconds, so the text stays for 100 seconds unless another message
    // replaces it.
    bar->showMessage(line, 100000);
    QPalette palette = bar->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
}

// Runs from the posted call and also directly from the page accessors and update(). A direct call
// empties the batches early; the call still posted then finds nothing and does no harm.
void ConsoleDialog::flushPages() const {
    // Lowered before the inserts, so the next message to arrive schedules a flush of its own.
    flushQueued = false;
    const std::array<QPlainTextEdit*, 5> views = pageViews();
    for (size_t i = 0; i < views.size(); ++i) {
        if (batches[i].isEmpty())
            continue;
        // Taking the text empties the batch, so nothing is inserted twice.
        appendAtEnd(views[i], batches[i].take());
        scrollToEnd(views[i]);
        views[i]->show();
    }
}

// Adds the history entries written since the last call, leaving out those the info callback has
// already delivered.
void ConsoleDialog::update() {
    Vantorel::LogHistory* history = Vantorel::Log::getInfoHistory();
    if (!history)
        return;
    const int position = history->getPosition();
    QByteArray text;
    const auto take = [&](int from, int to) {
        for (int index = from; index < to; ++index) {
            const QByteArray entry(history->getEntry(index).c_str());
            // The test also consumes the record, so each delivered text hides one history entry.
            if (!takeInfoDelivered(entry))
                text.append(entry);
        }
    };
    // The ring returns to the start after its capacity; lines overwritten between two
    // calls are lost to this page (the callback has shown the info ones already).
    if (position >= historyLinesShown) {
        take(historyLinesShown, position);
    } else {
        // The position has wrapped. With 98 lines shown and the position now 3, this reads entries
        // 98 and 99, then 0, 1 and 2, which keeps them in the order they were written.
        take(historyLinesShown, infoHistoryCapacity);
        take(0, position);
    }
    // Stored even if every entry was skipped; otherwise the next call would read them again, with
    // their delivery records already used up.
    historyLinesShown = position;
    if (text.isEmpty())
        return;
    // Through the Info page's batch, behind what waits there, and shown at once.
    batches[0].append(QString::fromUtf8(text));
    flushPages();
    ui->plainTextEdit_info->moveCursor(QTextCursor::End);
}

// The tab's caption serves as the channel name, so captions must match channelPage(). An index of
// -1 has an empty caption and finds no page. The lookup flushes before the scroll, so the end
// includes the waiting text.
void ConsoleDialog::pageChanged(int index) {
    if (QPlainTextEdit* page = pageForChannel(ui->tabWidget->tabText(index)))
        scrollToEnd(page);
}

// The hidden combo box serves as the command history, newest first and without duplicates:
// submitting "a" over the entries "b", "a" leaves "a", "b". Blank input is ignored and leaves the
// editor as it is.
void ConsoleDialog::submitCommand() {
    if (!commandEdit)
        return;
    const QString text = commandEdit->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    QComboBox* box = ui->inputBox;
    // The match is case-sensitive, so "LM" and "lm" are kept as separate entries.
    const int existing = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing >= 0)
        box->removeItem(existing);
    box->insertItem(0, text);
    box->setCurrentIndex(0);
    box->setCurrentText(text);
    // Directly connected receivers finish before the editor is cleared; they work on the trimmed
    // copy.
    emit commandSubmitted(text);
    commandEdit->clear();
    commandEdit->setFocus(Qt::OtherFocusReason);
}

// Return and keypad Enter submit, while Shift with either falls through to the editor and starts a
// new line.
bool ConsoleDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != commandEdit || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & Qt::ShiftModifier))
        return QDialog::eventFilter(watched, event);
    submitCommand();
    // Marks the key as handled, so the editor does not insert a line break after the submit.
    return true;
}

ConsoleDialog* currentConsoleDialog() {
    return currentConsole.load(std::memory_order_acquire);
}

// Does not check the channel name; the slot discards unknown ones later.
void postConsoleMessage(const Vantorel::Str& message, const Vantorel::Str& tab) {
    ConsoleDialog* console = currentConsole.load(std::memory_order_acquire);
    if (!console)
        return;
    emit console->queueMessageSignal(QString::fromUtf8(message.c_str()), QString::fromUtf8(tab.c_str()));
}

void setConsoleInfoTextColor(QColor color) {
    ConsoleDialog* console = currentConsoleDialog();
    if (!console)
        return;
    // infoPage() flushes, so text that was already waiting is inserted before the format changes.
    QPlainTextEdit* page = console->infoPage();
    QTextCharFormat format = page->currentCharFormat();
    format.setForeground(color);
    page->setCurrentCharFormat(format);
    page->mergeCurrentCharFormat(format);
}

// The slot reads the flag when it handles a message, so a change also affects errors that are
// posted but not yet processed.
void setConsoleStatusMirror(bool enabled) {
    statusMirror.store(enabled, std::memory_order_release);
}

bool consoleStatusMirror() {
    return statusMirror.load(std::memory_order_acquire);
}

} // namespace brantel::console

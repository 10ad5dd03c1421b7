#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <array>
#include <vector>

#include "ConsolePageBatch.h"
#include "ConsoleStartupRunner.h"
#include "Str.h"

class QComboBox;
class QPlainTextEdit;

namespace brantel::console {

struct ConsoleDialogForm;

// The runtime console window: the five engine log channels on five pages and the command
// line whose submitted commands go to the console executor. One per process, created by the
// program entry with the main window as parent; it mirrors messages on that window's status
// bar until the SSH runner turns the mirror off.
class ConsoleDialog : public QDialog, public ConsoleInfoCapture {
    Q_OBJECT

public:
    explicit ConsoleDialog(QWidget* parent = nullptr);
    ~ConsoleDialog() override;

    void setCommandLineVisible(bool visible, bool hideSsh);
    QComboBox* inputBox() const;
    // The pages hold every message that arrived, also before the queued flush has run.
    QPlainTextEdit* infoPage() const;
    void setSshPath(const Vantorel::Str& path);
    void setSshTarget(const Vantorel::Str& user, const Vantorel::Str& host, int port);
    // "Info", "Warning", "Error", "Debug", "Print"; null for any other name.
    QPlainTextEdit* pageForChannel(const QString& name) const;

    // Collects the messages the Info page receives from now on, for the start-up command
    // runner, which prints what one command logged.
    void beginInfoCapture() override;
    QString takeInfoCapture() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Styles the dialog before it is first shown.
    void setVisible(bool visible) override;

signals:
    void queueMessageSignal(QString msg, QString tab);
    void commandSubmitted(QString command);

public slots:
    void queueMessageSlot(QString msg, QString tab);
    // Appends the info-history lines that did not reach the Info page through the info
    // callback (lines of the time before the console existed, print-style lines).
    void update();
    void pageChanged(int index);
    void submitCommand();

private:
    void buildHeader();
    void buildCommandShell();
    void wrapPages();
    void applyStyleSheets();
    void stylePages();
    void hideSshFields();
    // The five pages (Info, Print, Error, Warning, Debug) and the text view on each.
    std::array<QWidget*, 5> pages() const;
    std::array<QPlainTextEdit*, 5> pageViews() const;
    // Hands each page what arrived for it since the last turn of the event loop, in one insert.
    void flushPages() const;
    QPlainTextEdit* channelPage(const QString& name) const;

    ConsoleDialogForm* ui;
    QWidget* commandShell = nullptr;
    QPlainTextEdit* commandEdit = nullptr;
    QPointer<QWidget> mainWindow;
    int historyLinesShown = 0;
    bool capturingInfo = false;
    QString infoCapture;
    bool styled = false;
    // One batch per page, in the order of pageViews(); a flush is queued while any holds text.
    mutable std::vector<ConsolePageBatch> batches;
    mutable bool flushQueued = false;
};

// The one console window, or null before it exists and after it is destroyed.
ConsoleDialog* currentConsoleDialog();

// Hands one log message to the current console's page through the queued signal; safe on any
// thread, a no-op without a console.
void postConsoleMessage(const Vantorel::Str& message, const Vantorel::Str& tab);

// Sets the foreground of the Info page's current character format; no-op without a console.
void setConsoleInfoTextColor(QColor color);

// The status-bar mirror is on at start; the SSH runner turns it off for good.
void setConsoleStatusMirror(bool enabled);
bool consoleStatusMirror();

} // namespace brantel::console

/*
 * Shows the license agreement beside a welcome panel and turns the user's choice into flags and,
 * on first run, into the end of the process. The constructor builds both panels; Accept, Decline,
 * Close and Escape then all lead to close(), so closeEvent() alone decides whether the window goes
 * and the process with it. The button handlers set their flag before closing, because closeEvent()
 * reads it. Save Copy stands apart from this and writes the displayed text to a file.
 */
#include "LicenseAgreementWindow.h"

#include "AtomicFile.h"

#include "ProcessEnd.h"
#include "Prompts.h"

#include <QCloseEvent>
#include <QDate>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace brantel {

namespace {

// The # selectors match the object names set in the build methods and through makeLabel(); a name
// changed on one side only loses its style without an error.
const char kWindowStyle[] =
    "QDialog { background: #272a34; color: #d8dde8; }"
    "QFrame#heroPanel { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #101723, "
    "stop: 0.55 #142135, stop: 1 #082d33); border: 1px solid rgba(120, 180, 255, 70); border-radius: 22px; }"
    "QFrame#legalPanel { background: #20242e; border: 1px solid rgba(170, 186, 215, 52); border-radius: "
    "22px; }"
    "QFrame#previewFrame { background: rgba(255, 255, 255, 18); border: 1px solid rgba(160, 210, 255, 90); "
    "border-radius: 18px; }"
    "QLabel { background: transparent; border: none; }"
    "QLabel#eyebrow { color: #88ddff; font-size: 12px; font-weight: 700; letter-spacing: 1px; "
    "text-transform: uppercase; }"
    "QLabel#heroTitle { color: #ffffff; font-size: 33px; font-weight: 800; }"
    "QLabel#heroText { color: #c6d2e6; font-size: 15px; line-height: 132%; }"
    "QLabel#featureText { color: #d7e4f3; font-size: 13px; padding: 7px 10px; background: rgba(255, 255, "
    "255, 14); "
    "border-radius: 9px; }"
    "QLabel#legalTitle { color: #ffffff; font-size: 27px; font-weight: 780; }"
    "QLabel#legalSubtitle { color: #bcc6d8; font-size: 14px; line-height: 132%; }";

const char kTextViewStyle[] =
    "QTextEdit { background-color: #111620; color: #dce3ef; border: 1px solid rgba(155, 180, 215, 70); "
    "border-radius: 14px; padding: 16px; selection-background-color: rgba(82, 139, 255, 135); "
    "selection-color: white; }"
    "QScrollBar:vertical { background: #151b26; width: 12px; margin: 4px 0px 4px 0px; border-radius: 6px; }"
    "QScrollBar::handle:vertical { background: rgba(92, 135, 215, 180); min-height: 36px; border-radius: "
    "6px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }";

// A template: makeButton() puts the border, background and hover colours in place of %1, %2 and
// %3.
const char kButtonStyle[] = "QPushButton {   border: 1px solid %1;   background-color: %2;   color: #f4f7fb; "
                            "  border-radius: 10px;   "
                            "padding: 12px 24px;   min-height: 24px;   font-size: 14px;   font-weight: 650;}"
                            "QPushButton:hover { background-color: %3; color: white; }"
                            "QPushButton:pressed { background-color: rgba(82, 139, 255, 105); }";

// Returns a button without a parent; it gets one when its layout is installed on a panel. The
// sheet is set on the button itself, so each can have its own colours: Save Copy has a background
// alpha of 20 that rises to 45 under the pointer.
QPushButton* makeButton(const QString& text, const char* border, const char* background, const char* hover) {
    auto* button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QString::fromLatin1(kButtonStyle)
                              .arg(QLatin1String(border), QLatin1String(background), QLatin1String(hover)));
    return button;
}

// The name picks the rule in kWindowStyle. Without wrap the text stays on one line, and its full
// width then counts towards the panel's minimum width.
QLabel* makeLabel(const QString& text, const char* name, bool wrap) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

// The agreement page with its date placeholder filled in; month names are English whatever the
// user's language.
QString agreementText() {
    QFile page(QStringLiteral(":Brantel-EULA.html"));
    // On failure this sentence is returned like the page itself, so it appears in the text view.
    if (!page.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("Error loading EULA content.");
    QString text = QString::fromUtf8(page.readAll());
    const QString today = QLocale(QLocale::English, QLocale::UnitedStates)
                              .toString(QDate::currentDate(), QStringLiteral("MMMM dd, yyyy"));
    // Replaces each exact match with the day the window is opened; "dd" pads the day, so the fifth
    // of May reads "May 05".
    text.replace(QStringLiteral("EffectiveDate"), today, Qt::CaseSensitive);
    return text;
}

} // namespace

// The mode flags are initialised before the body runs, as buildLegalPanel() reads viewOnly to
// choose its texts and buttons.
LicenseAgreementWindow::LicenseAgreementWindow(QWidget* parent, bool viewOnly, bool preview)
    : QDialog(parent), viewOnly(viewOnly), preview(preview) {
    setWindowTitle(viewOnly ? QStringLiteral("Brantel License Agreement")
                            : QStringLiteral("Welcome to Brantel"));
    setMinimumSize(1040, 680);
    resize(1160, 740);
    setStyleSheet(QString::fromLatin1(kWindowStyle));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(24);
    // Stretch factors 4 and 6 share what margins and spacing leave: at 1160 wide, 1160 - 56 - 24 =
    // 1080 gives 432 and 648, unless the contents of a panel need more.
    layout->addWidget(buildWelcomePanel(), 4);
    layout->addWidget(buildLegalPanel(), 6);
}

QWidget* LicenseAgreementWindow::buildWelcomePanel() {
    auto* panel = new QFrame();
    panel->setObjectName(QStringLiteral("heroPanel"));
    panel->setMinimumWidth(390);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(18);

    auto* icon = new QLabel();
    icon->setPixmap(QPixmap(QStringLiteral(":/resources/icon_256x256.png"))
                        .scaled(70, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(76, 76);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon, 0, Qt::AlignLeft);

    layout->addWidget(makeLabel(QStringLiteral("BRANTEL DESKTOP"), "eyebrow", false));
    layout->addWidget(makeLabel(QStringLiteral("Welcome to Brantel"), "heroTitle", true));
    layout->addWidget(
        makeLabel(QStringLiteral("A visual Git workspace for real production repositories. Review "
                                 "history, inspect changes, and commit with confidence from a single "
                                 "desktop client."),
                  "heroText", true));
    layout->addSpacing(4);

    auto* previewFrame = new QFrame();
    previewFrame->setObjectName(QStringLiteral("previewFrame"));
    auto* previewLayout = new QVBoxLayout(previewFrame);
    previewLayout->setContentsMargins(10, 10, 10, 10);
    auto* picture = new QLabel();
    // Expanding keeps the proportions and covers at least 420 x 148: an 840 x 400 picture would
    // become 420 x 200. The minimum height of 148 lets the layout make the label lower than that,
    // and the centred picture then loses its top and bottom edges.
    picture->setPixmap(QPixmap(QStringLiteral(":/resources/Tutorial/Wolcome Tutorial Images-GUIGraph.png"))
                           .scaled(420, 148, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    picture->setMinimumHeight(148);
    picture->setAlignment(Qt::AlignCenter);
    picture->setScaledContents(false);
    previewLayout->addWidget(picture);
    layout->addWidget(previewFrame);

    // These strings go through fromLatin1(), so a character outside Latin-1 would come out
    // garbled.
    for (const char* feature : {"Local-first Git workflows with optional online services.",
                                "Built for reviewing, staging, committing, and publishing safely.",
                                "AI helpers stay under your control and can be configured later."})
        layout->addWidget(makeLabel(QString::fromLatin1(feature), "featureText", false));
    layout->addStretch();
    return panel;
}

QWidget* LicenseAgreementWindow::buildLegalPanel() {
    auto* panel = new QFrame();
    panel->setObjectName(QStringLiteral("legalPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(16);

    layout->addWidget(
        makeLabel(viewOnly ? QStringLiteral("License agreement") : QStringLiteral("One quick agreement"),
                  "legalTitle", true));
    layout->addWidget(makeLabel(viewOnly
                                    ? QStringLiteral("This is the current Brantel Desktop license agreement.")
                                    : QStringLiteral("Please review and accept the Brantel Desktop license "
                                                     "agreement before continuing."),
                                "legalSubtitle", true));

    textView = new QTextEdit();
    textView->setReadOnly(true);
    QFont font = textView->font();
    font.setPointSize(10);
    textView->setFont(font);
    textView->setStyleSheet(QString::fromLatin1(kTextViewStyle));
    // setText() detects the format by itself: the HTML page is rendered, while the plain error
    // sentence is shown as it is.
    textView->setText(agreementText());
    layout->addWidget(textView, 1);

    // The row has no parent while it is filled; addLayout() below makes the panel the parent of
    // its buttons.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    saveButton = makeButton(QStringLiteral("Save Copy"), "rgba(155, 180, 215, 130)",
                            "rgba(155, 180, 215, 20)", "rgba(155, 180, 215, 45)");
    buttons->addWidget(saveButton);
    buttons->addStretch();
    // The connection belongs inside this branch, since declineButton stays null in view-only mode.
    if (!viewOnly) {
        declineButton = makeButton(QStringLiteral("Decline"), "rgba(205, 120, 120, 170)",
                                   "rgba(205, 120, 120, 18)", "rgba(205, 120, 120, 48)");
        buttons->addWidget(declineButton);
        connect(declineButton, &QPushButton::clicked, this, &LicenseAgreementWindow::onDeclineClicked);
    }
    // One button serves both modes; onAcceptClicked() tells them apart, so "Close" does not count
    // as acceptance.
    acceptButton = makeButton(viewOnly ? QStringLiteral("Close") : QStringLiteral("Accept and Continue"),
                              "rgb(82, 139, 255)", "rgba(82, 139, 255, 55)", "rgba(82, 139, 255, 88)");
    acceptButton->setMinimumWidth(viewOnly ? 150 : 210);
    buttons->addWidget(acceptButton);
    layout->addLayout(buttons);

    connect(acceptButton, &QPushButton::clicked, this, &LicenseAgreementWindow::onAcceptClicked);
    connect(saveButton, &QPushButton::clicked, this, &LicenseAgreementWindow::onSaveLicenseClicked);
    return panel;
}

// The flag must be set before close(), which delivers the close event before it returns; otherwise
// a user who has just accepted would be asked about declining. The dialog's result code is not set
// here, so callers have to read accepted.
void LicenseAgreementWindow::onAcceptClicked() {
    if (!viewOnly)
        accepted = true;
    close();
}

// Warns first, then closes with declined set, which makes closeEvent() end the process without a
// second question. In preview the flag is set as well, but the warning is left out and the process
// goes on.
void LicenseAgreementWindow::onDeclineClicked() {
    if (!preview)
        prompts().warning(this, QStringLiteral("License Declined"),
                          QStringLiteral("You have declined the EULA. \nThe application will now close."));
    declined = true;
    close();
}

// Going through close() means that answering No in closeEvent() keeps the window open after Escape
// too.
void LicenseAgreementWindow::reject() {
    close();
}

// The order of the tests matters: the modes without consequences come first, so a declined preview
// does not reach endProcess(). The question is left for a first run closed with neither flag set,
// by the frame or Escape. QDialog's own handler is not called, as it would call reject() and so
// close() again from within a close.
void LicenseAgreementWindow::closeEvent(QCloseEvent* event) {
    if (viewOnly || preview) {
        event->accept();
        return;
    }
    if (declined) {
        event->accept();
        endProcess(0);
        return;
    }
    if (accepted) {
        event->accept();
        return;
    }
    const QMessageBox::StandardButton answer =
        prompts().question(this, QStringLiteral("Decline License"),
                           tr("Are you sure you want to decline the license?\nThe application will close."),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Only Yes ends the process; with another answer the ignored event leaves the window open and
    // both flags false, so the user can still choose.
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    event->accept();
    endProcess(0);
}

// Cancelling the file dialog gives an empty name and ends this without a message.
void LicenseAgreementWindow::onSaveLicenseClicked() {
    const QString fileName = prompts().saveFileName(this, QStringLiteral("Save EULA"), QString(),
                                                    QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (fileName.isEmpty())
        return;
    // Saves what the view shows, with the date filled in and the markup gone. The local array
    // keeps the bytes alive while write() uses the pointer to them.
    const QByteArray text = textView->toPlainText().toUtf8();
    const QByteArray path = fileName.toUtf8();
    // A short write (a full disk) must not be reported as saved, nor cut a file it replaces.
    if (!Vantorel::AtomicFile::write(Vantorel::Str(path.constData()), text.constData(), size_t(text.size()))) {
        prompts().warning(this, QStringLiteral("Save Failed"),
                          QStringLiteral("Failed to save the license agreement."));
        return;
    }
    prompts().information(this, QStringLiteral("File Saved"),
                          QStringLiteral("The license agreement has been saved."));
}

} // namespace brantel

/*
 * Builds the settings window: a page list on the left, a stack of pages in a scroll area beside it
 * and a status line below. The constructor fills list and stack in the order of kPages, so a list
 * row is also the index of its page. Selection, current-item and hover signals restyle the row
 * widgets kept in pageItems. The window is sized first by fitToScreen at the end of construction
 * and widened once more by widenToPages after the first show. Saves requested through the dialog
 * go to one SettingsWriter, whose failures feed the status line.
 */
#include "GlobalSettingsDialog.h"

#include "GlobalSettingsAgenticPage.h"
#include "Git3DSettings.h"
#include "IconFont.h"
#include "Log.h"
#include "SettingsWriter.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace brantel::settings {

namespace {

// The label is kept untranslated and passes through tr() where it is shown; the glyph is a code
// point in the icon font.
struct PageEntry {
    const char* label;
    char32_t glyph;
    const char* accent;
};

// The order matters: the constructor picks each page's builder by row number, so inserting or
// moving an entry means renumbering those branches.
const PageEntry kPages[] = {
    {"Account", 0xF2BD, "#4169E1"},    {"Profile", 0xF2C2, "#2ECC71"}, {"Teams", 0xF0C0, "#FFBF00"},
    {"Organisations", 0xF0B0, "#FF6347"}, {"AI", 0xF2DB, "#8A2BE2"},   {"Agentic AI", 0xF544, "#8ED1FC"},
    {"Blockchain", 0xF0C1, "#00CED1"}, {"Skellan", 0xF0E8, "#1E90FF"}, {"Git 3D Graph", 0xF022, "#4169E1"},
    {"Productivity", 0xF201, "#4CAF50"},
};

} // namespace

// Returns the untranslated labels, which can differ from the texts in the list.
QStringList GlobalSettingsDialog::pageNames() {
    QStringList names;
    for (const PageEntry& page : kPages)
        names << QString::fromLatin1(page.label);
    return names;
}

GlobalSettingsDialog::GlobalSettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GlobalSettingsDialog"));
    setWindowTitle(tr("Global Settings"));
    // Replaces the dialog window type, so the window system treats this as an ordinary top-level
    // window.
    setWindowFlags(Qt::Window);
    resize(1024, 700);
    // Set before the pages are built, because their builders apply it through applyFormStyleSheet.
    formStyleSheet = QStringLiteral(
        "QLabel { font-size: 14px; min-height: 35px; text-align: right; vertical-align: middle; }"
        "QComboBox { font-size: 14px; min-height: 35px; }"
        "QLineEdit { font-size: 14px; min-height: 35px; }"
        "QLineEdit:focus { border: 1px solid lightblue; }"
        "QPushButton { font-size: 14px; min-height: 35px; background-color: transparent; border: 1px solid lightblue; }"
        "QPushButton:hover { background-color: #1e90ff; }"
        "QPushButton:pressed { background-color: #0077cc; }");
    // Must exist before the pages: the agentic page is handed a reference to it while it is being
    // built.
    settingsWriter = new SettingsWriter(this);

    pageListWidget = new QListWidget(this);
    pageListWidget->setObjectName(QStringLiteral("pageList"));
    pageListWidget->setFixedWidth(300);
    for (const PageEntry& page : kPages)
        addPageListItem(pageListWidget, QString::fromUcs4(&page.glyph, 1), tr(page.label), QString::fromLatin1(page.accent));
    pageListWidget->setStyleSheet(pageListStyle(QStringLiteral("#4169E1")));
    connect(pageListWidget, &QListWidget::itemEntered, this, &GlobalSettingsDialog::highlightEntered);
    connect(pageListWidget, &QListWidget::itemSelectionChanged, this, &GlobalSettingsDialog::highlightSelection);
    connect(pageListWidget, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) { highlightCurrent(current); });

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    connect(pageListWidget, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);
    // The stack is as tall as the page it shows, not as its tallest page, and scrolls inside the
    // window where a page is taller than the screen.
    connect(pages, &QStackedWidget::currentChanged, this, [this](int current) {
        for (int i = 0; i < pages->count(); ++i) {
            QWidget* page = pages->widget(i);
            QSizePolicy policy = page->sizePolicy();
            // A page with the Ignored policy counts with height 0 in the stack's size hint. With
            // pages 900 and 400 high, showing the second gives 400. The horizontal policy is left
            // alone, so the widest page still sets the width.
            policy.setVerticalPolicy(i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
            page->setSizePolicy(policy);
        }
        pages->updateGeometry();
    });
    // Rows 0 to 9 match the ten entries of kPages; an entry added after them gets a plain label
    // page until it has a branch here.
    for (int row = 0; row < static_cast<int>(std::size(kPages)); ++row) {
        if (row == 0)
            pages->addWidget(buildAccountPage());
        else if (row == 1)
            pages->addWidget(buildProfilesPage());
        else if (row == 2)
            pages->addWidget(buildTeamsPage());
        else if (row == 3)
            pages->addWidget(buildOrganisationsPage());
        else if (row == 4)
            pages->addWidget(buildAiPage());
        else if (row == 5)
            pages->addWidget(new AgenticAiPage(*settingsWriter, this));
        else if (row == 6)
            pages->addWidget(buildBlockchainPage());
        else if (row == 7)
            pages->addWidget(buildServersPage());
        else if (row == 8)
            pages->addWidget(new Git3DSettings(this));
        else if (row == 9)
            pages->addWidget(buildFeaturesPage());
        else
            pages->addWidget(labelPage(tr(kPages[row].label)));
    }

    pageScroll = new QScrollArea(this);
    pageScroll->setObjectName(QStringLiteral("pageScroll"));
    pageScroll->setFrameShape(QFrame::NoFrame);
    // Lets the stack grow with the viewport; scroll bars appear only once the stack's minimum size
    // no longer fits.
    pageScroll->setWidgetResizable(true);
    pageScroll->setWidget(pages);
    auto* body = new QHBoxLayout();
    body->addWidget(pageListWidget);
    body->addWidget(pageScroll, 1);
    // The status line says when a settings file could not be saved, until a save succeeds.
    saveStatus = new QLabel(this);
    saveStatus->setObjectName(QStringLiteral("SettingsStatus"));
    // Keeps characters such as "<" in a failure text from being read as markup.
    saveStatus->setTextFormat(Qt::PlainText);
    saveStatus->setWordWrap(true);
    saveStatus->setStyleSheet(QStringLiteral("color: #FF7B72; padding: 4px 8px;"));
    saveStatus->hide();
    // An empty text means there is no failure to show, and hides the line.
    connect(settingsWriter, &SettingsWriter::failureChanged, this, [this](const QString& text) {
        saveStatus->setText(text);
        saveStatus->setVisible(!text.isEmpty());
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(saveStatus);

    // The viewport, not the list itself, receives the pointer events that eventFilter looks for.
    pageListWidget->viewport()->installEventFilter(this);
    // Comes after the pages and connections, so this one call runs the highlight handlers for the
    // first row.
    pageListWidget->setCurrentRow(0);
    // Needs all pages and the window's layout, since it measures both.
    fitToScreen();
}

// Without a screen the size set in the constructor stays.
void GlobalSettingsDialog::fitToScreen() {
    const QScreen* shown = screen();
    if (!shown)
        return;
    const QRect available = shown->availableGeometry();
    // The frame the window manager adds is not known before the window is shown; leave room for
    // a title bar.
    constexpr int kFrameAllowance = 40;
    // As large as the pages ask, from the first size up: the stack is as wide as its widest page,
    // so a window narrower than that page scrolls every page sideways (Delete and Generate Keys
    // behind the scroll bar). The screen bounds it; beyond that the pages scroll.
    QSize content;
    // Width and height grow separately: pages of 800x600 and 700x900 give 800x900. Hidden pages
    // count too, so changing pages does not call for a larger window.
    for (int i = 0; i < pages->count(); ++i)
        content = content.expandedTo(pages->widget(i)->sizeHint());
    const QMargins margins = layout()->contentsMargins();
    // For example, margins of 9, the list's 300, spacing 6, content 900 and a scroll bar of 16
    // make 1240. That beats the initial 1024, but a screen 1200 wide cuts it to 1200.
    const int wanted = margins.left() + pageListWidget->width() + layout()->spacing() + content.width() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.right();
    const int tall = margins.top() + content.height() + margins.bottom();
    resize(std::min(std::max(width(), wanted), available.width()),
           std::min(std::max(height(), tall), available.height() - kFrameAllowance));
    // Also keeps the user from dragging the window larger than this screen's available area.
    setMaximumSize(available.size());
}

void GlobalSettingsDialog::showEvent(QShowEvent* event) {
    // The identity may have been set since the pages were built (the first-run setup, a profile
    // switch from the pop-up).
    showCommitIdentity();
    QDialog::showEvent(event);
    // Runs for the first show only, so a size the user chose later survives hiding and showing
    // again. The flag is set before the timer fires, so a second show event in between does not
    // queue another call.
    if (!widenedToPages) {
        widenedToPages = true;
        // After the layout has given the scroll area its place.
        QTimer::singleShot(0, this, &GlobalSettingsDialog::widenToPages);
    }
}

void GlobalSettingsDialog::widenToPages() {
    const QScreen* shown = screen();
    if (!shown)
        return;
    // The room the viewport has without scroll bars, against the widest page's least width
    // beside a vertical scroll bar (a tall page shows one).
    const int needed = pages->minimumSizeHint().width() + pageScroll->verticalScrollBar()->sizeHint().width();
    // maximumViewportSize leaves the scroll bars out, so the bar added to the needed width is not
    // counted twice. Needing 1016 with 950 available gives 66 missing; a negative result means
    // there is room and nothing shrinks.
    const int missing = needed - pageScroll->maximumViewportSize().width();
    if (missing > 0)
        resize(std::min(width() + missing, shown->availableGeometry().width()), height());
}

GlobalSettingsDialog::~GlobalSettingsDialog() = default;

// One sheet covers the whole list, and the accent colours only the selected item's left border.
// Changing the accent therefore means setting a new sheet, as highlightCurrent does.
QString GlobalSettingsDialog::pageListStyle(const QString& accent) const {
    return QStringLiteral("QListWidget { font-size: 16px; background-color: #080808; color: #68696d; border: none; }"
                          "QListWidget::item { height: 50px; padding: 5px; margin: 0px; }"
                          "QListWidget::item:hover { background-color: #0c0d10; color: #ababaf; }"
                          "QListWidget::item:selected { background-color: #121418; color: white; border-left: 4px solid %1; }")
        .arg(accent);
}

// The item holds no text; a row widget with two labels is laid over it. The list's item colours do
// not reach those labels, so the highlight methods style them one by one.
QListWidgetItem* GlobalSettingsDialog::addPageListItem(QListWidget* list, const QString& glyph, const QString& label,
                                                       const QString& accent) {
    PageItem page;
    page.accent = accent;
    page.row = new QWidget(list);
    auto* rowLayout = new QHBoxLayout(page.row);
    rowLayout->setContentsMargins(20, 0, 10, 0);
    page.icon = new QLabel(glyph, page.row);
    page.icon->setFixedWidth(45);
    QFont iconFont = loadFontAwesomeFont();
    iconFont.setPointSize(26);
    page.icon->setFont(iconFont);
    page.text = new QLabel(label, page.row);
    page.text->setFont(QFont(QStringLiteral("Arial"), 20));
    page.icon->setStyleSheet(QStringLiteral("color: #4169E1; background-color: transparent;"));
    page.text->setStyleSheet(QStringLiteral("color: #4169E1; background-color: transparent;"));
    page.row->setStyleSheet(QStringLiteral("color: #68696d; background-color: transparent;"));
    rowLayout->addWidget(page.icon);
    rowLayout->addWidget(page.text, 1);
    page.item = new QListWidgetItem();
    page.item->setSizeHint(QSize(280, 50));
    // The item must be in the list before setItemWidget can attach the row to it.
    list->addItem(page.item);
    list->setItemWidget(page.item, page.row);
    // These are plain pointers to objects the list owns, so they hold only as long as the items
    // stay in the list.
    pageItems.append(page);
    return page.item;
}

// Covers labels and fields that sit directly in the form. Nested layouts and spacers have no
// widget and are skipped, while a container widget passes the sheet on to its children.
void GlobalSettingsDialog::applyFormStyleSheet(QFormLayout* form) {
    for (int i = 0; i < form->count(); ++i)
        if (QWidget* widget = form->itemAt(i)->widget())
            widget->setStyleSheet(formStyleSheet);
}

// The signal does not say which row lost the selection, so every row is restyled. The selected one
// is also indented, from 20 to 30 pixels.
void GlobalSettingsDialog::highlightSelection() {
    for (const PageItem& page : std::as_const(pageItems)) {
        if (page.item->isSelected()) {
            page.text->setStyleSheet(selectedTextStyle);
            page.icon->setStyleSheet(QStringLiteral("color: %1;").arg(page.accent));
            page.row->layout()->setContentsMargins(30, 0, 10, 0);
        } else {
            page.text->setStyleSheet(normalItemStyle);
            page.icon->setStyleSheet(normalItemStyle);
            page.row->layout()->setContentsMargins(20, 0, 10, 0);
        }
    }
}

// Handles only the parts that take the accent; highlightSelection sets the text style. A null item
// matches no row and changes nothing.
void GlobalSettingsDialog::highlightCurrent(QListWidgetItem* current) {
    for (const PageItem& page : std::as_const(pageItems))
        if (page.item == current) {
            pageListWidget->setStyleSheet(pageListStyle(page.accent));
            page.icon->setStyleSheet(QStringLiteral("color: %1;").arg(page.accent));
        }
}

void GlobalSettingsDialog::highlightEntered(QListWidgetItem* entered) {
    for (const PageItem& page : std::as_const(pageItems)) {
        // The selected row keeps its accent under the pointer. All others are set in the same
        // pass, which also clears the row hovered before.
        if (page.item->isSelected())
            continue;
        const QString& style = page.item == entered ? hoverItemStyle : normalItemStyle;
        page.text->setStyleSheet(style);
        page.icon->setStyleSheet(style);
    }
}

void GlobalSettingsDialog::clearHover() {
    for (const PageItem& page : std::as_const(pageItems))
        if (!page.item->isSelected()) {
            page.text->setStyleSheet(normalItemStyle);
            page.icon->setStyleSheet(normalItemStyle);
        }
}

// Only watches: the base class result is returned, so the list still gets its events.
bool GlobalSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (pageListWidget && watched == pageListWidget->viewport()) {
        // itemEntered reports a row being entered but not the pointer going where no row is. Two
        // cases are therefore caught here: leaving the list, and moving over its empty area below
        // the last row.
        if (event->type() == QEvent::Leave) {
            clearHover();
        } else if (event->type() == QEvent::HoverMove) {
            const auto* hover = static_cast<QHoverEvent*>(event);
            // itemAt expects viewport coordinates, so the global position is mapped back first.
            const QPoint position = pageListWidget->viewport()->mapFromGlobal(hover->globalPosition().toPoint());
            if (!pageListWidget->itemAt(position))
                clearHover();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Pages whose editors another part of the program brings; until then each names itself.
QWidget* GlobalSettingsDialog::labelPage(const QString& name) {
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(name, page));
    layout->addStretch(1);
    return page;
}

// Hands back the writer's result. The failure text reaches the status line through failureChanged,
// so callers need not show a message themselves.
bool GlobalSettingsDialog::save(Vantorel::DicDocument& document) {
    return settingsWriter->save(document);
}

} // namespace brantel::settings

/*
 * Supplies two Qt style sheets as string literals, one for the whole dialog and a small one for
 * scroll bars alone; nothing is computed and no state is kept. The rules find their widgets by
 * class or by object name, and many of those names are set in ConsoleDialogForm::setupUi, such as
 * `tab_2`, `plainTextEdit_error` and `inputBox`. A name changed on one side only leaves its rule
 * without a match, and Qt gives no warning about that.
 */
#include "ConsoleDialogStyle.h"

namespace brantel::console {

// General rules come with narrower ones on top. The plain QPlainTextEdit rule sets the shared look
// and each channel's `#` rule replaces just the text colour, so the error view gets #ff7f87
// instead of #dfe8f6. A rule with an object name also outranks one with only a state, which is why
// `#inputBox` needs its own `:focus` rule: its normal border would otherwise beat the one from
// `QComboBox:focus`.
QString consoleDialogStyleSheet() {
    // Between rules of equal weight the later one wins, so a selected tab under the mouse keeps
    // its selected colours because `:selected` follows `:hover`. The selected tab trades padding
    // for its thicker top border, 3 + 8 = 11 px against 1 + 10 = 11 px, which keeps the space
    // above its title unchanged. The fourth rgba number is an alpha from 0 to 255: 28 is about 11
    // percent opaque.
    return QStringLiteral(R"(
QDialog#ConsoleDialogRoot { background: #282c36; color: #dbe3f0; }
QWidget#consoleHeader {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #111b2b, stop: 0.62 #122236, stop: 1 #07343b);
    border: 1px solid rgba(105, 150, 210, 92);
    border-radius: 22px;
}
QLabel { background: transparent; border: none; color: #dbe3f0; }
QLabel#consoleBadge {
    background: rgba(0, 245, 255, 28);
    border: 1px solid rgba(111, 235, 255, 86);
    border-radius: 16px;
    color: #80f1ff;
    font-family: Menlo, Monaco, Consolas, "DejaVu Sans Mono";
    font-size: 21px;
    font-weight: 800;
}
QLabel#consoleKicker { color: #82ddff; font-size: 12px; font-weight: 800; letter-spacing: 3px; }
QLabel#consoleTitle { color: #ffffff; font-size: 28px; font-weight: 850; }
QLabel#consoleSubtitle { color: #b8c5d8; font-size: 14px; font-weight: 560; }
QTabWidget { background: transparent; border: none; }
QTabBar { background: #282c36; border: none; }
QTabWidget QStackedWidget { background: #282c36; border: none; }
QTabWidget::pane {
    background: #282c36;
    border: 1px solid rgba(145, 165, 200, 78);
    border-radius: 20px;
    padding: 12px;
    top: -1px;
}
QTabWidget::tab-bar { left: 14px; }
QTabBar::tab {
    background: rgba(31, 36, 48, 58);
    border: 1px solid rgba(145, 165, 200, 46);
    border-top-left-radius: 13px;
    border-top-right-radius: 13px;
    color: #9da8b9;
    font-size: 15px;
    font-weight: 700;
    margin: 0 7px 0 0;
    padding: 10px 20px;
}
QTabBar::tab:hover { background: rgba(255, 255, 255, 10); border-color: rgba(145, 165, 200, 76); color: #e8f4ff; }
QTabBar::tab:selected {
    background: #111720;
    border-color: rgba(145, 165, 200, 76);
    border-bottom-color: #282c36;
    border-top: 3px solid #7be9ff;
    color: #ffffff;
    margin-bottom: -1px;
    padding-top: 8px;
}
QWidget#tab, QWidget#tab_2, QWidget#tab_3, QWidget#tab_4, QWidget#tab_5 { background: #282c36; border: none; }
QPlainTextEdit {
    background: transparent;
    border: none;
    border-radius: 0;
    color: #dfe8f6;
    padding: 0;
    selection-background-color: rgba(82, 139, 255, 150);
    selection-color: #ffffff;
}
QAbstractScrollArea::corner { background: transparent; }
QFrame#consoleLogOutputFrame {
    background: #111720;
    border: 1px solid rgba(135, 160, 200, 82);
    border-radius: 14px;
}
QPlainTextEdit#plainTextEdit_info { color: #dfe8f6; }
QPlainTextEdit#plainTextEdit_print { color: #73f7c6; }
QPlainTextEdit#plainTextEdit_error { color: #ff7f87; }
QPlainTextEdit#plainTextEdit_warning { color: #ffd171; }
QPlainTextEdit#plainTextEdit_debug { color: #dde66f; }
QWidget#widgetCommander { background: transparent; }
QWidget#consoleCommandShell {
    background: #111720;
    border: 1px solid rgba(135, 160, 200, 92);
    border-radius: 15px;
}
QWidget#consoleCommandShell:hover { border-color: rgba(123, 220, 255, 135); }
QPlainTextEdit#consoleCommandEdit {
    background: transparent;
    color: #f2f6fb;
    font-size: 15px;
    font-weight: 650;
    padding: 10px 0 10px 16px;
}
QLabel#consoleCommandGlyph {
    color: #b8c5d8;
    font-family: Menlo, Monaco, Consolas, "DejaVu Sans Mono";
    font-size: 20px;
    font-weight: 800;
    padding: 0 16px 0 10px;
}
QLineEdit, QSpinBox, QComboBox {
    background: #121821;
    border: 1px solid rgba(145, 168, 205, 76);
    border-radius: 12px;
    color: #f2f6fb;
    font-size: 14px;
    font-weight: 600;
    min-height: 34px;
    padding: 7px 12px;
    selection-background-color: rgba(82, 139, 255, 150);
}
QLineEdit:focus, QSpinBox:focus, QComboBox:focus { border-color: #7bdcff; }
QComboBox#inputBox {
    background: #111720;
    border: 1px solid rgba(135, 160, 200, 86);
    border-radius: 15px;
    font-size: 15px;
    min-height: 58px;
    padding: 9px 18px;
}
QComboBox#inputBox:hover { border-color: rgba(123, 220, 255, 120); }
QComboBox#inputBox:focus { border-color: #7bdcff; }
QComboBox::drop-down { border: none; width: 32px; }
QComboBox::down-arrow {
    border-left: 5px solid transparent;
    border-right: 5px solid transparent;
    border-top: 6px solid #b8c5d8;
    width: 0;
    height: 0;
    margin-right: 12px;
}
QComboBox QAbstractItemView {
    background: #171d28;
    border: 1px solid rgba(145, 168, 205, 86);
    border-radius: 10px;
    color: #edf4ff;
    selection-background-color: rgba(82, 139, 255, 140);
    outline: none;
}
QScrollBar { background: transparent; }
QScrollBar:vertical { width: 12px; margin: 6px 2px; }
QScrollBar:horizontal { height: 12px; margin: 2px 6px; }
QScrollBar::handle { background: rgba(82, 139, 255, 180); border-radius: 6px; }
QScrollBar::handle:vertical { min-height: 36px; }
QScrollBar::handle:horizontal { min-width: 36px; }
QScrollBar::handle:hover { background: rgba(123, 220, 255, 220); }
QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page {
    width: 0;
    height: 0;
    background: transparent;
}
)");
}

// Set on a widget itself, this sheet wins over the dialog's wherever both style the same property,
// because Qt prefers the sheet closest to the widget. Bars become 10 px thick instead of 12.
QString consolePageScrollBarStyle() {
    // A handle shrinks as the text grows, so the 34 px minimum keeps it large enough to grab in a
    // long log. The zero-size rules at the end take away the arrow buttons.
    return QStringLiteral(R"(
QScrollBar { background: transparent; }
QScrollBar:vertical { width: 10px; margin: 7px 2px; }
QScrollBar:horizontal { height: 10px; margin: 2px 7px; }
QScrollBar::handle { background: rgba(82, 139, 255, 185); border-radius: 5px; }
QScrollBar::handle:vertical { min-height: 34px; }
QScrollBar::handle:horizontal { min-width: 34px; }
QScrollBar::handle:hover { background: rgba(123, 220, 255, 220); }
QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page {
    width: 0;
    height: 0;
    background: transparent;
}
)");
}

} // namespace brantel::console

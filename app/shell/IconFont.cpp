#include "IconFont.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

namespace brantel {

QFont loadFontAwesomeFont() {
    // Registered once per process: every window builds its icon buttons with this, and each
    // registration reads and parses the whole font again. A failed one is tried again next time.
    static int registered = -1;
    if (registered == -1)
        registered = QFontDatabase::addApplicationFont(QStringLiteral(":/fa-solid-900.ttf"));
    const int id = registered;
    if (id == -1) {
        qDebug() << "Failed to load font.";
        qWarning() << "Failed to load FontAwesome font";
        return QFont();
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) {
        qDebug() << "Loaded font families:" << families;
        return QFont(families.first());
    }
    qDebug() << "Font loaded but no families found.";
    qWarning() << "Failed to load FontAwesome font";
    return QFont();
}

QIcon makeGlyphIcon(std::uint16_t codePoint, const QFont& font, QSize size, const QColor& colour) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(0, 0, size.width(), size.height()), Qt::AlignCenter, QString(QChar(codePoint)));
    painter.end();
    return QIcon(pixmap);
}

void setButtonGlyphIcon(QAbstractButton* button, std::uint16_t codePoint) {
    QFont font = loadFontAwesomeFont();
    font.setPointSize(48);
    button->setIcon(makeGlyphIcon(codePoint, font, QSize(48, 48), Qt::white));
}

} // namespace brantel

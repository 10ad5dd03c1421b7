#include "ConnectionStyle.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace brantel::nodegraph {

namespace {

ConnectionStyle& processStyle() {
    static ConnectionStyle style;
    return style;
}

void readColour(const QJsonObject& object, const char* key, QColor& colour) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString()) {
        const QColor read = QColor::fromString(value.toString());
        if (read.isValid())
            colour = read;
    }
}

void readNumber(const QJsonObject& object, const char* key, double& number) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble())
        number = value.toDouble();
}

} // namespace

void ConnectionStyle::setConnectionStyle(const QString& jsonText) {
    const QJsonObject object =
        QJsonDocument::fromJson(jsonText.toUtf8()).object().value(QStringLiteral("ConnectionStyle")).toObject();
    ConnectionStyle& style = processStyle();
    readColour(object, "ConstructionColor", style.constructionColor);
    readColour(object, "NormalColor", style.normalColor);
    readColour(object, "SelectedColor", style.selectedColor);
    readColour(object, "SelectedHaloColor", style.selectedHaloColor);
    readColour(object, "HoveredColor", style.hoveredColor);
    readNumber(object, "LineWidth", style.lineWidth);
    readNumber(object, "ConstructionLineWidth", style.constructionLineWidth);
    readNumber(object, "PointDiameter", style.pointDiameter);
    const QJsonValue dataDefined = object.value(QStringLiteral("UseDataDefinedColors"));
    if (dataDefined.isBool())
        style.useDataDefinedColors = dataDefined.toBool();
}

const ConnectionStyle& ConnectionStyle::style() { return processStyle(); }

QColor ConnectionStyle::normalColorFor(const QString& typeId) const {
    if (!useDataDefinedColors)
        return normalColor;
    // A stable colour per type id: the hue from a hash of the id, bright enough on a dark canvas.
    const QByteArray hash = QCryptographicHash::hash(typeId.toUtf8(), QCryptographicHash::Md5);
    const int hue = (static_cast<unsigned char>(hash.at(0)) * 256 + static_cast<unsigned char>(hash.at(1))) % 360;
    return QColor::fromHsl(hue, 200, 150);
}

} // namespace brantel::nodegraph

/*
 * Keeps the one process-wide connection style and changes it from JSON text. setConnectionStyle()
 * writes into the same object that style() hands out by const reference, so holders of that
 * reference see the new values. normalColorFor() gives either the plain colour or one computed
 * from the type id.
 */
#include "ConnectionStyle.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>

namespace brantel::nodegraph {

namespace {

ConnectionStyle& processStyle() {
    static ConnectionStyle style;
    return style;
}

// Leaves the colour as it was when the key is missing, is not a string or does not name a valid
// colour.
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
    // Text that does not parse, or lacks the object, yields an empty object here, so each read
    // below keeps the present value.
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
    // A stable colour per type id: FNV-1a of the id spread round the hue circle by the golden
    // ratio, so that the few ids of one editor rarely land on near hues.
    std::uint32_t hash = 2166136261u;
    for (const char byte : typeId.toUtf8()) {
        // The cast keeps bytes of 0x80 and above from sign-extending into the high bits of the
        // hash; the unsigned multiplication then wraps modulo 2^32.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    // Only the fraction counts: a product ending in .25 gives turn 0.25 and hue 90.
    const double turn = std::fmod(hash * 0.6180339887498949, 1.0);
    const int hue = static_cast<int>(turn * 360.0) % 360;
    return QColor::fromHsl(hue, 200, 150);
}

} // namespace brantel::nodegraph

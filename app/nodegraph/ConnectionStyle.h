#pragma once

#include <QColor>
#include <QString>

namespace brantel::nodegraph {

// How connections are drawn, one style for the whole process.
class ConnectionStyle {
public:
    // Reads {"ConnectionStyle": {...}} with the keys "ConstructionColor", "NormalColor",
    // "SelectedColor", "SelectedHaloColor", "HoveredColor", "LineWidth", "ConstructionLineWidth",
    // "PointDiameter" and "UseDataDefinedColors"; keys left out keep their values.
    static void setConnectionStyle(const QString& jsonText);
    static const ConnectionStyle& style();

    // The colour of a connection carrying `typeId`: derived from the id when
    // useDataDefinedColors is on, else normalColor.
    QColor normalColorFor(const QString& typeId) const;

    QColor constructionColor{Qt::gray};
    QColor normalColor{Qt::darkCyan};
    QColor selectedColor{100, 100, 100};
    QColor selectedHaloColor{Qt::darkCyan};
    QColor hoveredColor{Qt::lightGray};
    double lineWidth = 3.0;
    double constructionLineWidth = 2.0;
    double pointDiameter = 10.0;
    bool useDataDefinedColors = false;
};

} // namespace brantel::nodegraph

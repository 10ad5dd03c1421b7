#pragma once

#include <QGraphicsProxyWidget>
#include <QWidget>

namespace brantel::automation::nodes {

// A model's form belongs to the scene item that shows it. One that no scene took over (the model
// was only used by a graph without a scene) goes with its model.
inline void deleteUnlessEmbedded(QWidget* widget) {
    if (widget && !widget->parent() && !widget->graphicsProxyWidget())
        delete widget;
}

} // namespace brantel::automation::nodes

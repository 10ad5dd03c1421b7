#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace brantel::ai {

// Runs the provider menu (a child of parent, entries checked by the ai_model setting) through the
// prompts layer at a global position; returns the chosen provider's canonical name, empty when
// the menu was closed without a choice. Changes no setting.
QString chooseAiProvider(QWidget* parent, const QPoint& globalPos);

} // namespace brantel::ai

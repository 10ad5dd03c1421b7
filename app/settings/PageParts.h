#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QWidget;

// Pieces the settings pages build their forms from.
namespace brantel::settings {

// A form laid out as every page's: labels aligned right, 25 pixels across and 20 down.
QFormLayout* pageForm();
// A row label in "Arial" 14, aligned right and centred vertically; of a fixed width when given.
QLabel* rowLabel(const QString& text, QWidget* parent, int fixedWidth = 0);

} // namespace brantel::settings

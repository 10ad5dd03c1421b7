#pragma once

#include <QDialog>
#include <QStringList>

class QVBoxLayout;

namespace brantel {

// The table of the components the program is built on, with their versions and licences.
class AcknowledgmentsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AcknowledgmentsDialog(QWidget* parent = nullptr);
};

// Adds a titled section to layout: a centred title and intro, then a grid of rows taken three
// texts at a time (component as rich text with its link, version, licence).
void addComponentSection(QDialog* dialog, const QString& title, const QString& intro, const QStringList& rows,
                         QVBoxLayout* layout);

} // namespace brantel

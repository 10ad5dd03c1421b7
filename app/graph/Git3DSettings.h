#pragma once

#include <QColor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The 3D revision graph's settings page: render method, background colour, background sphere,
// default scale and timeline direction. Every change goes into settings.json and is saved at
// once; the graph reads the keys when it is next built.
class Git3DSettings : public QWidget {
    Q_OBJECT
public:
    explicit Git3DSettings(QWidget* parent = nullptr);

    QComboBox* renderMethod() const { return renderCombo; }
    QPushButton* backgroundButton() const { return colorButton; }
    QCheckBox* sphere() const { return sphereCheck; }
    QLineEdit* scale() const { return scaleEdit; }
    QComboBox* timeline() const { return timelineCombo; }
    QColor backgroundColor() const { return currentColor; }

public slots:
    // Asks for a colour (starting from the current one); true and the colour taken on a choice.
    bool chooseBackgroundColor();

private:
    void styleButton();

    QLabel* renderLabel = nullptr;
    QComboBox* renderCombo = nullptr;
    QLabel* colorLabel = nullptr;
    QPushButton* colorButton = nullptr;
    QColor currentColor{Qt::white};
    QLabel* sphereLabel = nullptr;
    QCheckBox* sphereCheck = nullptr;
    QLabel* scaleLabel = nullptr;
    QLineEdit* scaleEdit = nullptr;
    QLabel* timelineLabel = nullptr;
    QComboBox* timelineCombo = nullptr;
};

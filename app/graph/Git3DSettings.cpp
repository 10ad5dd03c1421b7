/*
 * Builds a form whose controls start from the settings document and write each change straight
 * back to it. The constructor fills the controls first and connects their signals afterwards, so
 * opening the page saves nothing. Text choices go through storeText, while the check box and the
 * scale field write typed values. The colour takes two steps: chooseBackgroundColor only changes
 * currentColor, and the button's click handler then stores it and restyles the button.
 */
#include "Git3DSettings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "GameVar.h"
#include "Prompts.h"
#include "SettingsStores.h"

using brantel::settingsDocument;

namespace {

QString setting(const char* key)
{
    return QString::fromUtf8(Vantorel::orEmpty(settingsDocument.getString(key, "")));
}

void storeText(const char* key, const QString& value)
{
    settingsDocument.setString(key, Vantorel::Str(value.toUtf8().constData()));
    settingsDocument.save();
}

// An absent key counts as on. The stored type decides how the value is read: the check box below
// writes 2 for checked, which passes as a non-zero number, whereas the text "2" is read as off. A
// type not listed here is off too.
bool sphereSetting()
{
    if (!settingsDocument.has("vr_sphere"))
        return true;
    const Vantorel::DicVar* entry = settingsDocument.getVar("vr_sphere");
    const QString value = QString::fromUtf8(Vantorel::orEmpty(entry->getValue()));
    switch (entry->getType()) {
    case Vantorel::GameVar::TypeBool:
        return value == QLatin1String("true");
    case Vantorel::GameVar::TypeInt:
    case Vantorel::GameVar::TypeLong:
        return value.toLongLong() != 0;
    case Vantorel::GameVar::TypeStr:
        return value.toLower() == QLatin1String("true") || value == QLatin1String("1");
    default:
        return false;
    }
}

} // namespace

Git3DSettings::Git3DSettings(QWidget* parent) : QWidget(parent)
{
    const QFont font(QStringLiteral("Arial"), 14);
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFont(font);
        l->setFixedWidth(250);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };

    renderLabel = label(QStringLiteral("Render Method:"));
    renderCombo = new QComboBox(this);
    // The item texts are also the stored values, and GUILine compares with "Gradient", so renaming
    // an item changes what the settings mean. In a combo box that cannot be edited, setCurrentText
    // ignores a text that matches no item, so an unknown stored value leaves "Color" chosen.
    renderCombo->addItems({QStringLiteral("Color"), QStringLiteral("Gradient")});
    if (settingsDocument.has("path_render"))
        renderCombo->setCurrentText(setting("path_render"));

    colorLabel = label(QStringLiteral("Background Color:"));
    colorButton = new QPushButton(QStringLiteral("Choose..."), this);
    if (settingsDocument.has("bg_color")) {
        int r = 0, g = 0, b = 0;
        // A text without three numbers keeps the default white.
        if (std::sscanf(setting("bg_color").toUtf8().constData(), "%d %d %d", &r, &g, &b) == 3)
            currentColor = QColor(r, g, b);
    }
    styleButton();

    sphereLabel = label(QStringLiteral("VR Sphere Background:"));
    sphereCheck = new QCheckBox(this);
    sphereCheck->setChecked(sphereSetting());

    scaleLabel = label(QStringLiteral("Default Scale:"));
    scaleEdit = new QLineEdit(settingsDocument.has("scale") ? setting("scale") : QStringLiteral("0.8"), this);
    auto* validator = new QDoubleValidator(0, 999999, 2, scaleEdit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale makes the dot the decimal mark whatever the user's language, which matches the
    // parser in the change handler.
    validator->setLocale(QLocale::c());
    scaleEdit->setValidator(validator);

    timelineLabel = label(QStringLiteral("Timeline Render Option:"));
    timelineCombo = new QComboBox(this);
    timelineCombo->addItems({QStringLiteral("Top to Bottom"), QStringLiteral("Bottom to Top")});
    // "Bottom to Top" is the default, and it also stays when the stored text matches no item.
    timelineCombo->setCurrentIndex(1);
    if (settingsDocument.has("timline"))
        timelineCombo->setCurrentText(setting("timline"));

    for (QWidget* control : std::initializer_list<QWidget*>{renderCombo, colorButton, scaleEdit, timelineCombo}) {
        control->setFont(font);
        control->setFixedHeight(35);
    }
    sphereCheck->setFixedHeight(35);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(15);
    auto* form = new QFormLayout();
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignRight);
    form->setHorizontalSpacing(25);
    form->setVerticalSpacing(20);
    form->addRow(renderLabel, renderCombo);
    form->addRow(colorLabel, colorButton);
    form->addRow(sphereLabel, sphereCheck);
    form->addRow(scaleLabel, scaleEdit);
    form->addRow(timelineLabel, timelineCombo);
    outer->addLayout(form);
    // Takes the spare height, so the form's rows stay together at the top.
    auto* filler = new QWidget(this);
    filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    outer->addWidget(filler);

    connect(renderCombo, &QComboBox::currentTextChanged, this, [](const QString& text) {
        qDebug() << "path_render:" << text;
        storeText("path_render", text);
    });
    connect(colorButton, &QPushButton::clicked, this, [this] {
        if (!chooseBackgroundColor())
            return;
        // Orange, for example, is stored as "255 165 0", the form that the constructor reads back
        // with sscanf.
        const QString text = QStringLiteral("%1 %2 %3").arg(currentColor.red()).arg(currentColor.green()).arg(
            currentColor.blue());
        qDebug() << "bg_color:" << text;
        storeText("bg_color", text);
        styleButton();
    });
    connect(sphereCheck, &QCheckBox::stateChanged, this, [](int state) {
        qDebug() << "vr_sphere:" << state;
        settingsDocument.setInt("vr_sphere", state);
        settingsDocument.save();
    });
    connect(scaleEdit, &QLineEdit::textChanged, this, [](const QString& text) {
        bool ok = false;
        float value = QLocale::c().toFloat(text, &ok);
        // A text that is no number, such as an emptied field, is stored as 0. The signal comes
        // with each change of the text, so the settings are saved while the user is still typing.
        if (!ok)
            value = 0;
        qDebug() << "scale:" << value;
        Vantorel::DicVar* entry = settingsDocument.getVar("scale");
        // Six decimals hide the float's rounding: 0.8 as a float is about 0.80000001 as a double
        // and is stored as "0.800000".
        entry->setValueAndType(Vantorel::Str(QString::number(double(value), 'f', 6).toUtf8().constData()),
                               Vantorel::GameVar::TypeFloat);
        settingsDocument.save();
    });
    connect(timelineCombo, &QComboBox::currentTextChanged, this, [](const QString& text) {
        qDebug() << "timline:" << text;
        // The constructor reads the choice back under this same key, so both places must keep the
        // same spelling.
        storeText("timline", text);
    });
}

bool Git3DSettings::chooseBackgroundColor()
{
    QColorDialog dialog(currentColor, this);
    dialog.setWindowTitle(QStringLiteral("Choose Background Color"));
    // Cancelling leaves currentColor as it was, and the click handler then skips both saving and
    // restyling.
    if (brantel::prompts().exec(&dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
        return false;
    currentColor = dialog.selectedColor();
    return true;
}

void Git3DSettings::styleButton()
{
    colorButton->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(%1, %2, %3); }")
                                   .arg(currentColor.red())
                                   .arg(currentColor.green())
                                   .arg(currentColor.blue()));
}

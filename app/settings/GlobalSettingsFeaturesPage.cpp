// The "Productivity" page: four feature switches, top-level texts of settings.json that are
// "Enable" when on and "Disable" otherwise. The Scheduler window writes "scheduler" too, so the
// boxes are read again whenever the settings window becomes active.
#include "GlobalSettingsDialog.h"

#include "PageParts.h"
#include "SettingsStores.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <functional>

namespace brantel::settings {

namespace {

// The position of an entry in kFeatures is also the index of its box in featureBoxes, so the two
// must keep the same order and length.
struct Feature {
    const char* key;
    const char* label;
};
const Feature kFeatures[] = {{"chat", "Commit Chat"},
                             {"kanban", "Project Kanban"},
                             {"scheduler", "Git Scheduler"},
                             {"ai_security_analysis", "AI Security Analysis"}};

// A missing key reads as the empty default and so counts as off, like any text other than
// "Enable".
bool featureOn(const char* key) {
    return settingsDocument.getString(key, Str("")) == "Enable";
}

// Runs a call each time the watched window is activated.
class ActivationWatcher : public QObject {
public:
    // The watched object becomes the parent, so the watcher is deleted along with it and nobody
    // has to keep the pointer.
    ActivationWatcher(QObject* watched, std::function<void()> call) : QObject(watched), onActivate(std::move(call)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            onActivate();
        // The call only listens: the event goes on to the watched window whatever the call did.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onActivate;
};

} // namespace

QWidget* GlobalSettingsDialog::buildFeaturesPage() {
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("ProductivityPage"));
    QFormLayout* form = pageForm();
    page->setLayout(form);
    QFont bold(QStringLiteral("Arial"), 14);
    bold.setBold(true);
    const QFont regular(QStringLiteral("Arial"), 14);
    // Emptied first so that index 0 belongs to the first entry of kFeatures again, as
    // syncFeatureSwitches() relies on.
    featureBoxes.clear();
    for (const Feature& feature : kFeatures) {
        auto* box = new QCheckBox(page);
        box->setObjectName(QStringLiteral("Feature_%1").arg(QLatin1String(feature.key)));
        box->setFont(regular);
        auto* label = new QLabel(tr(feature.label), page);
        label->setFont(bold);
        form->addRow(label, box);
        // Created in memory only; the next save of settings.json writes them.
        if (!settingsDocument.has(feature.key))
            settingsDocument.setString(feature.key, Str("Disable"));
        // Set before toggled is connected, so showing the stored state doesn't save the file.
        box->setChecked(featureOn(feature.key));
        featureBoxes.append(box);
    }
    for (int i = 0; i < featureBoxes.size(); ++i) {
        const char* key = kFeatures[i].key;
        // The captured key points to a string literal in kFeatures and stays valid for as long as
        // the box can emit. One click on "Git Scheduler" writes "scheduler" and saves the document
        // once.
        connect(featureBoxes[i], &QCheckBox::toggled, this, [this, key](bool on) {
            settingsDocument.setString(key, Str(on ? "Enable" : "Disable"));
            save(settingsDocument);
        });
    }
    applyFormStyleSheet(form);
    for (QLabel* label : page->findChildren<QLabel*>()) {
        label->setFont(bold);
        label->setFixedWidth(250);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (QWidget* widget : page->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPushButton*>(widget) || qobject_cast<QComboBox*>(widget)) {
            widget->setFont(regular);
            widget->setFixedHeight(35);
        }
    for (QCheckBox* box : page->findChildren<QCheckBox*>())
        box->setFixedHeight(35);
    // Watches the dialog rather than the page, since window activation is an event of the
    // top-level window.
    new ActivationWatcher(this, [this] { syncFeatureSwitches(); });
    return page;
}

// Shows what the document holds now, writing nothing.
void GlobalSettingsDialog::syncFeatureSwitches() {
    for (int i = 0; i < featureBoxes.size(); ++i) {
        // Without the blocker a changed box would emit toggled, and its handler would write and
        // save the value just read. If another window stored "Disable" for "scheduler", the box is
        // cleared here and the file stays untouched.
        const QSignalBlocker quiet(featureBoxes[i]);
        featureBoxes[i]->setChecked(featureOn(kFeatures[i].key));
    }
}

} // namespace brantel::settings

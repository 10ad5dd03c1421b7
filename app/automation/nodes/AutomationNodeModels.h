#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "FlowControlModels.h"
#include "NodeDelegateModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

// The nodes that carry an automation workflow inside a scene, for the conversion to and from an
// automation definition. Each shows a small form, and every edit updates the model at once.
namespace brantel::automation::nodes {

// The converter's keys that a model does not edit: kept from load and saved back as they came,
// so that an edited scene imports with its own node ids.
class KeptKeys {
public:
    explicit KeptKeys(QStringList keys) : keys(std::move(keys)) {}
    void take(const QJsonObject& object);
    void addTo(QJsonObject& object) const;

private:
    QStringList keys;
    QJsonObject values;
};

// The settings of the whole workflow; no ports.
class AutomationDefinitionDataModel : public NodeDelegateModel {
    Q_OBJECT
public:
    AutomationDefinitionDataModel();
    ~AutomationDefinitionDataModel() override;

    QString caption() const override { return QStringLiteral("Automation Definition"); }
    QString name() const override { return QStringLiteral("AutomationDefinition"); }
    unsigned int nPorts(PortType) const override { return 0; }
    NodeDataType dataType(PortType, PortIndex) const override {
        return {QStringLiteral("none"), QStringLiteral("None")};
    }
    void setInData(std::shared_ptr<NodeData>, PortIndex) override {}
    std::shared_ptr<NodeData> outData(PortIndex) override { return nullptr; }
    QWidget* embeddedWidget() override;

    QJsonObject save() const override;
    void load(const QJsonObject& object) override;

public Q_SLOTS:
    void onIdEdited(const QString& text);
    void onNameEdited(const QString& text);
    void onEntryEdited(const QString& text);
    void onSafetyChanged(const QString& text);
    void onNetworkChanged(int state);
    void onConfirmationChanged(int state);
    void onTimeoutChanged(int value);
    void onOutputFormatChanged(const QString& text);

private:
    void syncEditors();

    QPointer<QWidget> container;
    QLineEdit* idEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* entryEdit = nullptr;
    QComboBox* safetyCombo = nullptr;
    QCheckBox* networkCheck = nullptr;
    QCheckBox* confirmationCheck = nullptr;
    QSpinBox* timeoutSpin = nullptr;
    QLineEdit* outputEdit = nullptr;

    QString definitionId = QStringLiteral("workflow");
    QString definitionName = QStringLiteral("Workflow");
    QString entry = QStringLiteral("main");
    QString safety = QStringLiteral("guarded");
    bool network = false;
    bool requiresConfirmation = false;
    qint32 defaultTimeoutSec = 60;
    QString outputFormat = QStringLiteral("json");
    KeptKeys kept{{QStringLiteral("source_path")}};
};

// One action call, chained between Start and End by its flow ports.
class AutomationActionDataModel : public FlowDataModel {
    Q_OBJECT
public:
    AutomationActionDataModel();
    ~AutomationActionDataModel() override;

    QString caption() const override { return QStringLiteral("Automation Action"); }
    QString name() const override { return QStringLiteral("AutomationAction"); }
    QWidget* embeddedWidget() override;

    QJsonObject save() const override;
    void load(const QJsonObject& object) override;

    void refreshSummary();

public Q_SLOTS:
    void onActionIdEdited(const QString& text);
    void onTitleEdited(const QString& text);
    void onConfigEdited();

private:
    void syncEditors();

    QPointer<QWidget> container;
    QLineEdit* actionEdit = nullptr;
    QLineEdit* titleEdit = nullptr;
    QPlainTextEdit* configEdit = nullptr;
    QLabel* summaryLabel = nullptr;

    QString actionId = QStringLiteral("console.output");
    QString title = QStringLiteral("Automation Action");
    QString configJson = QStringLiteral("{\n  \"message\": \"hello from EzFlow\"\n}");
    QString summary;
    KeptKeys kept{{QStringLiteral("automation_node_id"), QStringLiteral("safety")}};
};

} // namespace brantel::automation::nodes

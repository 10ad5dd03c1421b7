#include "EzFlowPanel.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Prompts.h"

namespace brantel::automation {

EzFlowPanel::EzFlowPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EzFlowPanel"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    sceneLabel = new QLabel(displayName(), this);
    runButton = new QPushButton(tr("Run"), this);
    runButton->setObjectName(QStringLiteral("ezFlowRunButton"));
    row->addWidget(sceneLabel, 1);
    row->addWidget(runButton);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(runButton, &QPushButton::clicked, this, &EzFlowPanel::runScene);
}

QString EzFlowPanel::displayName() const {
    return scenePath.isEmpty() ? tr("Untitled") : QFileInfo(scenePath).fileName();
}

QString EzFlowPanel::currentTitle() const {
    return QStringLiteral("EzFlow - %1%2").arg(displayName(), modified ? QStringLiteral(" *") : QString());
}

void EzFlowPanel::refreshTitle() {
    sceneLabel->setText(displayName());
    emit titleChanged(currentTitle());
}

void EzFlowPanel::setModified(bool changed) {
    if (modified == changed)
        return;
    modified = changed;
    refreshTitle();
}

bool EzFlowPanel::openSceneFile(const QString& path) {
    QFile file(path);
    QJsonParseError error{};
    QJsonDocument document;
    if (file.open(QIODevice::ReadOnly))
        document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!file.isOpen() || error.error != QJsonParseError::NoError || !document.isObject()) {
        prompts().warning(this, tr("EzFlow"), tr("Unable to open EzFlow scene %1").arg(path));
        return false;
    }
    scenePath = QFileInfo(path).absoluteFilePath();
    modified = false;
    refreshTitle();
    emit statusMessageRequested(tr("Opened EzFlow scene %1").arg(path), 5000);
    return true;
}

void EzFlowPanel::runScene() {
    if (!scenePath.isEmpty())
        emit runRequested(scenePath);
}

} // namespace brantel::automation

#pragma once

#include <QWidget>

#include "GameScript.h"
#include "List.h"

class QLineEdit;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::ai {

// Browses stored privacy findings: rows of commit_security_scan as the database client returns
// them. Picking a row in the tree shows its hash, risk, issue count, file, patch and report.
class PrivacyAnalysisWidget : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyAnalysisWidget(QWidget* parent = nullptr);

    // Replaces the rows and lists them (id, commit, file, risk) in the tree.
    void setRows(const Vantorel::List<Vantorel::GameScript>& rows);
    void showFindingRow(Vantorel::GameScript& row);

    QTreeWidget* findingsTree() const { return tree; }
    QLineEdit* commitHashField() const { return commitHash; }
    QLineEdit* riskLevelField() const { return riskLevel; }
    QLineEdit* issuesCountField() const { return issuesCount; }
    QLineEdit* fileNameField() const { return fileName; }
    QTextEdit* patchView() const { return patch; }
    QTextEdit* reportView() const { return report; }

public slots:
    void onCommitSelected(QTreeWidgetItem* item, int column);

private:
    QLineEdit* commitHash = nullptr;
    QLineEdit* riskLevel = nullptr;
    QLineEdit* issuesCount = nullptr;
    QLineEdit* fileName = nullptr;
    QTextEdit* patch = nullptr;
    QTextEdit* report = nullptr;
    Vantorel::List<Vantorel::GameScript> rows;
    QTreeWidget* tree = nullptr;
};

} // namespace brantel::ai

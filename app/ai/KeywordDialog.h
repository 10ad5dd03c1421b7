#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace brantel::ai {

// Sets up a privacy audit: the user's own sensitive keywords and whether findings already
// stored are skipped. The seven risk kinds are shown ticked and cannot be changed: every audit
// checks all of them. Callers read the answers only when the dialog was accepted.
class KeywordDialog : public QDialog {
    Q_OBJECT
public:
    explicit KeywordDialog(QWidget* parent = nullptr);

    QStringList keywords() const { return keywordList; }
    bool skipExisting() const;

    QLineEdit* keywordInput() const { return input; }
    QListWidget* keywordView() const { return list; }
    const QList<QCheckBox*>& featureBoxes() const { return features; }
    QCheckBox* skipBox() const { return skip; }

public slots:
    void addKeyword();
    void removeKeyword();

private:
    QLineEdit* input = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QListWidget* list = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QStringList keywordList;
    QList<QCheckBox*> features;
    QCheckBox* skip = nullptr;
};

} // namespace brantel::ai

#pragma once

#include <QWidget>

class QTabWidget;
class QTextEdit;

namespace brantel::explorer {

// Shows a translated source file beside its original, with the model's explanation; the
// translation can be edited and saved beside the original.
class CodeReviewWidget : public QWidget {
    Q_OBJECT
public:
    CodeReviewWidget(const QString& sourcePath, const QString& translatedPath, const QString& fromLanguage,
                     const QString& toLanguage, const QString& explanation, const QString& sourceCode,
                     const QString& translatedCode, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabWidget; }
    QTextEdit* explanationView() const { return explanationEdit; }
    QTextEdit* translatedView() const { return translatedEdit; }
    // The file Save writes: the translated file name in the source's folder.
    QString savePath() const { return target; }

public slots:
    // Writes the edited translation atomically; asks before replacing an existing file. Failures
    // are shown.
    void saveTranslatedCode();

private:
    QTabWidget* tabWidget = nullptr;
    QTextEdit* explanationEdit = nullptr;
    QTextEdit* translatedEdit = nullptr;
    QString target;
};

} // namespace brantel::explorer

/*
 * Builds a review page for one translated source file and writes the translation to disk on
 * request. The constructor lays out headings, the explanation rendered from Markdown, a tab each
 * for the original and the translated text, and a save button, and it fixes the save path once.
 * Saving takes whatever the translated editor holds at that moment, so the user's edits are what
 * reaches the file.
 */
#include "CodeReviewWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Log.h"
#include "Prompts.h"
#include "SyntaxHighlighters.h"
#include "TextResultWindow.h"

namespace brantel::explorer {

CodeReviewWidget::CodeReviewWidget(const QString& sourcePath, const QString& translatedPath,
                                   const QString& fromLanguage, const QString& toLanguage,
                                   const QString& explanation, const QString& sourceCode,
                                   const QString& translatedCode, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("codeReviewWidget"));
    const QString sourceName = QFileInfo(sourcePath).fileName();
    // Only the last path component counts: sourcePath "/a/src/Main.hs" with translatedPath
    // "out/main.py" gives the target "/a/src/main.py".
    const QString translatedName = QFileInfo(translatedPath).fileName();
    // The review keeps where to save: beside the source, whatever folder the translated name has.
    target = QFileInfo(sourcePath).absoluteDir().filePath(translatedName);
    setWindowTitle(sourceName + QStringLiteral(" -> ") + translatedName + QStringLiteral(" - Translation Review"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<h1>Code Translation Review</h1>"), this));
    layout->addWidget(
        new QLabel(QStringLiteral("<h2>From ") + fromLanguage + QStringLiteral(" to ") + toLanguage + "</h2>", this));
    layout->addWidget(
        new QLabel(QStringLiteral("<h2>") + sourceName + QStringLiteral(" to ") + translatedName + "</h2>", this));
    explanationEdit = new QTextEdit(this);
    explanationEdit->setObjectName(QStringLiteral("explanation"));
    explanationEdit->setMarkdown(explanation);
    explanationEdit->setFixedHeight(250);
    layout->addWidget(explanationEdit);

    tabWidget = new QTabWidget(this);
    auto* original = new QTextEdit(tabWidget);
    original->setObjectName(QStringLiteral("originalCode"));
    original->setPlainText(sourceCode);
    // The original is there for comparison only; the translated editor below stays editable
    // because its text is what gets saved.
    original->setReadOnly(true);
    new views::HaskellSyntaxHighlighter(original->document());
    tabWidget->addTab(original, QStringLiteral("Original ") + fromLanguage + QStringLiteral(" Code: ") + sourceName);
    translatedEdit = new QTextEdit(tabWidget);
    translatedEdit->setObjectName(QStringLiteral("translatedCode"));
    translatedEdit->setPlainText(translatedCode);
    new views::PythonSyntaxHighlighter(translatedEdit->document());
    tabWidget->addTab(translatedEdit,
                      QStringLiteral("Translated ") + toLanguage + QStringLiteral(" Code:") + translatedName);
    layout->addWidget(tabWidget);

    auto* save = new QPushButton(QStringLiteral("Save Translated Code"), this);
    save->setObjectName(QStringLiteral("saveTranslatedCode"));
    layout->addWidget(save);
    connect(save, &QPushButton::clicked, this, &CodeReviewWidget::saveTranslatedCode);
}

// Reads target, which the constructor set, and never changes it, so a second save asks about the
// file that the first one wrote.
void CodeReviewWidget::saveTranslatedCode() {
    // The question comes up only when the file exists, since && stops at a false first test. An
    // answer other than Yes leaves the file as it is.
    if (QFileInfo::exists(target) &&
        prompts().question(this, QStringLiteral("Save Translated Code"),
                           QStringLiteral("%1 exists already. Replace it?").arg(QDir::toNativeSeparators(target))) !=
            QMessageBox::Yes)
        return;
    QString error;
    // The early return on failure keeps the success line out of the log; the editor still holds
    // the text, so the user can try again.
    if (!views::saveTextAtomically(target, translatedEdit->toPlainText(), &error)) {
        prompts().critical(this, QStringLiteral("Save Translated Code"),
                           QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(target), error));
        return;
    }
    Vantorel::Log::infof("Saved translated code: %s\n", target.toUtf8().constData());
}

} // namespace brantel::explorer

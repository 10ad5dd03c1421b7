#include "LoadingScreen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brantel::graph {

LoadingScreen::LoadingScreen(const QString& repositoryPath, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    updateStep(0, QStringLiteral("Loading"));
    updateStep(1, repositoryPath);
    updateStep(2, QStringLiteral(" "));
    layout->addStretch();
}

void LoadingScreen::updateStep(int line, const QString& text)
{
    if (line < 0 || text.isEmpty())
        return;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    while (int(lines.size()) <= line) {
        auto* label = new QLabel(this);
        layout->insertWidget(int(lines.size()), label);
        lines.push_back(label);
    }
    lines[size_t(line)]->setText(text);
    lines[size_t(line)]->adjustSize();
}

QString LoadingScreen::stepText(int line) const
{
    if (line < 0 || line >= int(lines.size()))
        return QString();
    return lines[size_t(line)]->text();
}

} // namespace brantel::graph

/*
 * Builds a checkable popup from the provider entries, runs it through the prompts layer and
 * returns the name kept as data in the chosen action.
 */
#include "AiProviderMenu.h"

#include <QAction>
#include <QMenu>

#include "AiProviders.h"
#include "CommitMessageStyle.h"
#include "Prompts.h"

namespace brantel::ai {

QString chooseAiProvider(QWidget* parent, const QPoint& globalPos) {
    const QString current = normalizeAiProvider(readAiSetting("ai_model"));
    QMenu menu(parent);
    for (const AiProviderMenuEntry& entry : aiProviderMenuEntries()) {
        QAction* action = menu.addAction(entry.text);
        action->setCheckable(true);
        // Both sides go through the same normalization, so two spellings it maps to one name still
        // match.
        action->setChecked(normalizeAiProvider(entry.provider) == current);
        action->setEnabled(entry.enabled);
        action->setData(entry.provider);
    }
    const QAction* chosen = brantel::prompts().menu(&menu, globalPos);
    return chosen && chosen->isEnabled() ? chosen->data().toString() : QString();
}

} // namespace brantel::ai

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "ConsoleCommand.h"

namespace brantel::console {

// Human pages: lines joined with "\n", no final line break.
QString renderCommandList();  // "Command List"
QString renderCommandGuide(); // "Console Commands"
QString renderCommandHelp(const ConsoleCommandSpec& spec);
QString renderCommandSearch(const QString& query, const QList<ConsoleCommandSpec>& matches);

// {"commands", "global_options", "fallbacks"}
QJsonObject commandCatalogJson();
// {"command", "global_options"}; the executor adds "topic".
QJsonObject commandHelpJson(const ConsoleCommandSpec& spec);
// {"query", "matches", "match_count"}
QJsonObject commandSearchJson(const QString& query, const QList<ConsoleCommandSpec>& matches);

// What `help <topic>` reports when the topic names no command: the human text and the one
// JSON error.
QString helpTopicNotFoundText(const QString& topic);
QString helpTopicNotFoundError(const QString& topic);

} // namespace brantel::console

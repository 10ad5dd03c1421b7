#pragma once

#include <QString>

namespace brantel {

// The git program to start, chosen from the "git_select", "git_path" and "custom_git_path"
// settings with fixed fallbacks; never empty (at worst "git", left to the PATH search).
// Safe on any thread: off the GUI thread it reads a copy of the git settings that the GUI
// thread keeps current, never the settings document itself.
QString resolveGitExecutable();

// Written "true" by the Git setup dialog when the user chooses a git: "git_select" "Bundled" is
// also the first start's own default, which is not the user's choice.
inline constexpr const char* gitSelectChosenKey = "git_select_chosen";

inline constexpr const char* bundledGitMissingText =
    "Bundled Git is selected, but no bundled Git was found in this app build. Switch to System Git or bundle Git "
    "into the app.";

// The user chose the bundled git and this build has none.
bool bundledGitChosenButMissing();

// The git shipped beside the program.
QString shippedGitPath();

// Not empty, exists, is a file and is executable.
bool isExecutableFile(const QString& path);

// Logs the text (info, then print channel) once per process; empty texts are ignored.
void logGitNoticeOnce(const QString& text);

// Copies the git settings from settingsDocument for worker-thread resolves. Call on the GUI
// thread after changing or reloading them; loadSettingsStores does.
void refreshGitSettingsSnapshot();

} // namespace brantel

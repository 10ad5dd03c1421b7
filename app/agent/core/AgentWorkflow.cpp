/*
 * Recognises staging requests, writes the instruction text for each kind of change request, and
 * sorts the paths of a pasted `git add` by their git state. For such a paste, the parsed paths go
 * into the request text, each path's status listing is read into a RequestedPathState, and the
 * report groups those states into lines. When the inspection stops, the failure text takes the
 * report's place. The functions share no state, and the git output they need is handed in by the
 * caller.
 */
#include "AgentWorkflow.h"

#include "AgentIntent.h"
#include "AgentPathRules.h"
#include "AgentPolicy.h"

namespace Agentic {

QStringList parseAnalystGitAddRequest(const QString& prompt) {
    return parseExplicitGitAddRequest(prompt, normalizeAnalystRequestedPath);
}

bool isAnalystStageRequest(const QString& prompt) {
    // Either test is enough. A prompt whose `git add` yields no usable path can still count as a
    // stage request through its wording.
    return !parseAnalystGitAddRequest(prompt).isEmpty() || asksToStageMissingFiles(prompt);
}

bool isAnalystGeneratedPath(const QString& cleanedPath) {
    return namesGeneratedOutput(cleanedPath);
}

// The tool names in this block and in the commit, push and stage blocks are plain text that must
// match the names in agentToolCatalog(). A tool renamed there alone would leave the instructions
// pointing at evidence no tool delivers.
QString unstageWorkflowRequirements() {
    return QStringLiteral(
        "\n\nUnstage-added-files workflow requirements:\n"
        "- Use `repository.get_status_snapshot` evidence to identify staged newly added files.\n"
        "- This is an approval-gated Git index mutation only. Do not claim files were unstaged.\n"
        "- State the staged-added file count clearly and state that no working-tree files will be deleted.\n"
        "- Preserve modified tracked files; the desktop app owns any final `git restore --staged` execution after "
        "approval.");
}

// The flag only selects the policy wording that goes into the text; nothing is staged or filtered
// here.
QString commitWorkflowRequirements(const QString& commitMessageStyle, bool includeUntracked) {
    const QString policy =
        includeUntracked
            ? QStringLiteral("the user explicitly requested new/untracked files, so the approval may include them and "
                             "must state the count clearly")
            : QStringLiteral("tracked changes only; do not include new/untracked files in the proposed commit scope "
                             "unless explicitly requested");
    // The two-argument arg() fills both markers in one pass, so a "%2" inside the style
    // instruction would stay as it is instead of being replaced by the policy.
    return QStringLiteral(
               "\n\nCommit workflow requirements:\n"
               "- Use `repository.get_status_snapshot` and `repository.get_live_diff` evidence when drafting the "
               "message.\n"
               "- Return the recommended commit message under a `Commit Message` heading.\n"
               "- The message should describe the actual diff/file scope, not use a generic placeholder.\n"
               "- Commit message style: %1\n"
               "- Staging policy: %2\n"
               "- Do not claim the commit was created; Corvane Desktop owns staging and commit execution after user "
               "approval.")
        .arg(agentCommitStyleInstruction(commitMessageStyle), policy);
}

QString pushWorkflowRequirements() {
    return QStringLiteral(
        "\n\nPush workflow requirements:\n"
        "- Use `repository.get_summary`, `repository.get_status_snapshot`, `repository.get_remote_heads`, and recent "
        "commit evidence.\n"
        "- Determine whether the current branch has unpublished commits, whether it is behind upstream, and whether "
        "the working tree is clean; dirty worktrees and behind-upstream state are validation warnings, not approval "
        "blockers.\n"
        "- Do not claim the push was performed; Corvane Desktop owns the fixed `git push` execution after user "
        "approval.\n"
        "- If push evidence is safe, summarize the target remote/branch and the commit(s) that would be published.");
}

QString stageWorkflowRequirements() {
    return QStringLiteral(
        "\n\nStage-missing-files workflow requirements:\n"
        "- Use `repository.get_status_snapshot` evidence to identify untracked files that may be required for "
        "build/runtime.\n"
        "- This is an approval-gated Git index mutation only. Do not claim files were staged.\n"
        "- Recommend only plausible source/config/runtime assets; call out generated/cache/build outputs that should "
        "stay untracked.\n"
        "- State that Desktop must request explicit approval before running fixed `git add -- <path>` commands.\n"
        "- Do not propose committing, deleting, resetting, or modifying tracked files.");
}

QString explicitStageRequestText(const QStringList& paths) {
    // The literal ends with the first "- " and the separator supplies the others, so "a.txt" and
    // "b.txt" become two list lines. An empty list would leave a bare dash. The paths are
    // appended, not passed through arg(), so a '%' in a name has no effect.
    return QStringLiteral("\n\nExplicit stage request from the user:\n"
                          "- Treat this as a scoped `git add` request, not a generic repository question.\n"
                          "- Only evaluate the exact paths listed below for staging eligibility.\n"
                          "- If a requested path is not currently untracked or otherwise not eligible, say so clearly.\n"
                          "\nRequested paths:\n- ") +
           paths.join(QStringLiteral("\n- "));
}

bool isConflictStatusCode(QStringView code) {
    // The whole code is compared, because AA (both added) and DD (both deleted) are conflicts
    // without a U, and a search for that letter would miss them.
    for (const char* conflict : {"DD", "AU", "UD", "UA", "DU", "AA", "UU"})
        if (code == QLatin1String(conflict))
            return true;
    return false;
}

// Works in two steps: collect what the lines show, then choose the category. One path can produce
// several lines when it names a folder, so no single line may decide. The flags that do not apply
// are left untouched, so the state should arrive with them still false.
void readRequestedPathState(RequestedPathState& state, const QString& statusListing, bool tracked, bool exists) {
    bool untracked = false, ignored = false, conflict = false, unstaged = false, staged = false;
    for (QStringView line : QStringView(statusListing).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A usable line has two status letters and a separator; anything shorter is passed over,
        // which also keeps code[0] and code[1] within bounds.
        if (line.size() < 3)
            continue;
        const QStringView code = line.left(2);
        if (code == QLatin1String("??"))
            untracked = true;
        else if (code == QLatin1String("!!"))
            ignored = true;
        else if (isConflictStatusCode(code))
            conflict = true;
        else if (code[1] != QLatin1Char(' '))
            unstaged = true;
        else if (code[0] != QLatin1Char(' '))
            staged = true;
    }
    if (untracked || unstaged) {
        state.eligible = true;
        state.conflicted = conflict;
    } else if (conflict) {
        state.conflicted = true;
    } else if (staged) {
        state.alreadyStaged = true;
    } else if (ignored && !tracked) {
        // Needs an untracked path: a folder with tracked files may also list ignored content, such
        // as "!! dir/out/", and is then reported as clean.
        state.ignored = true;
    } else if (tracked || exists) {
        // Reached without any change to report. An unmodified tracked file prints no status line,
        // so only the two arguments can tell a clean path from a missing one. An existing empty
        // folder also lands here.
        state.clean = true;
    } else {
        state.missing = true;
    }
}

QString scopedPathInspectionReport(const QList<RequestedPathState>& inspected, qsizetype requestedCount) {
    QStringList eligible, staged, clean, ignored, conflicted, missing, generated;
    for (const RequestedPathState& state : inspected) {
        // Stands outside the chain below, so a generated path is listed twice: once here and once
        // under its git state.
        if (state.generated)
            generated.append(state.path);
        // The first match wins, so a path that is both eligible and conflicted appears only on the
        // eligible line. A state with no flag set falls through to missing, so states from a
        // refused or failed inspection do not belong in this list.
        if (state.eligible)
            eligible.append(state.path);
        else if (state.alreadyStaged)
            staged.append(state.path);
        else if (state.clean)
            clean.append(state.path);
        else if (state.ignored)
            ignored.append(state.path);
        else if (state.conflicted)
            conflicted.append(state.path);
        else
            missing.append(state.path);
    }
    const QString separator = QStringLiteral(", ");
    // requestedCount is printed as given and is not compared with the number of inspected states.
    QStringList lines{QStringLiteral("\n\nLocal scoped path inspection for the pasted `git add` request:"),
                      QStringLiteral("- Requested path count: %1").arg(requestedCount),
                      QStringLiteral("- Eligible now (git add would change the index): %1")
                          .arg(eligible.isEmpty() ? QStringLiteral("(none)") : eligible.join(separator))};
    const auto category = [&](const char* label, const QStringList& paths) {
        if (!paths.isEmpty())
            lines.append(QLatin1String(label) + paths.join(separator));
    };
    category("- Already staged / no-op: ", staged);
    category("- Present but clean / no-op: ", clean);
    category("- Ignored by Git: ", ignored);
    category("- In conflict: ", conflicted);
    category("- Missing or not found: ", missing);
    category("- Generated/build-like requested paths: ", generated);
    lines.append(QStringLiteral("- Important: do not describe clean or already staged requested paths as missing merely "
                                "because they are absent from the untracked list."));
    return lines.join(QLatin1Char('\n'));
}

QString scopedPathInspectionFailure(const QString& error, const QStringList& paths) {
    // Both texts are filled in by one arg() call, so a "%2" within the error message is not taken
    // for the place of the path list.
    return QStringLiteral("\n\nLocal scoped path inspection for the pasted `git add` request could not complete.\n"
                          "- Error: %1\n- Requested paths:\n- %2\n"
                          "- If inspection data is missing, say so plainly instead of assuming the path is absent.")
        .arg(error, paths.join(QStringLiteral("\n- ")));
}

} // namespace Agentic

#include "RebaseTodoEdit.h"

#include <map>
#include <vector>

namespace brantel::publish {
namespace {

// Ids are compared in full, so the command of a plan line starts at index 41 and a valid line is
// 45 bytes long.
constexpr std::size_t kIdLength = 40;

bool isLowerHexId(std::string_view text) {
    if (text.size() != kIdLength)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The command is a view into the caller's plan text, so an entry must not outlive that text.
struct PlannedCommit {
    std::string_view command; // "edit" or "drop"
    int matches = 0;
};

// Splits at line feeds; a last line without one is kept. Each view excludes its line feed.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // "a\nb" and "a\nb\n" both give two lines, and empty text gives none.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool isBlank(std::string_view line) {
    for (const char c : line)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

// The instructions git writes for an interactive replay that keeps merges, with the
// abbreviations switched off: anything else was not asked for and is refused.
bool isExpectedInstruction(std::string_view line) {
    // The blank test comes first because front() needs a line that is not empty.
    if (isBlank(line) || line.front() == '#')
        return true;
    for (const std::string_view word : {"pick", "label", "reset", "merge", "noop"}) {
        if (line.substr(0, word.size()) != word)
            continue;
        // A bare word passes only for "noop", as the others need an argument. "picked" fails the
        // separator test below and is refused.
        if (line.size() == word.size())
            return word == "noop";
        const char next = line[word.size()];
        if (next == ' ' || next == '\t' || next == '\r')
            return true;
    }
    return false;
}

} // namespace

RebaseTodoEdit editRebaseTodo(std::string_view todo, std::string_view plan) {
    RebaseTodoEdit outcome;
    std::map<std::string, PlannedCommit, std::less<>> planned;
    if (plan.empty() || plan.back() != '\n') {
        outcome.error = "the plan is empty or its last line is not ended";
        return outcome;
    }
    for (const std::string_view line : linesOf(plan)) {
        const std::string_view id = line.substr(0, kIdLength);
        // substr throws when its start lies past the end, so a short line gets an empty command
        // and ends as a malformed line.
        const std::string_view command = line.size() > kIdLength + 1 ? line.substr(kIdLength + 1) : std::string_view();
        if (line.size() != kIdLength + 5 || !isLowerHexId(id) || line[kIdLength] != ' ' ||
            (command != "edit" && command != "drop")) {
            outcome.error = "malformed plan line";
            return outcome;
        }
        if (!planned.emplace(std::string(id), PlannedCommit{command, 0}).second) {
            outcome.error = "commit " + std::string(id) + " is planned twice";
            return outcome;
        }
    }

    std::string edited(todo);
    std::size_t offset = 0;
    for (const std::string_view line : linesOf(todo)) {
        const std::size_t lineStart = offset;
        // The extra 1 is the line feed that the views leave out.
        offset += line.size() + 1;
        if (!isExpectedInstruction(line)) {
            outcome.error = "unexpected instruction: " + std::string(line.substr(0, 80));
            return outcome;
        }
        if (line.substr(0, 5) != "pick " || line.size() < 5 + kIdLength)
            continue;
        const std::string_view id = line.substr(5, kIdLength);
        if (line.size() > 5 + kIdLength && line[5 + kIdLength] != ' ' && line[5 + kIdLength] != '\r')
            continue; // a longer word than one full id
        const auto found = planned.find(id);
        if (found == planned.end())
            continue;
        ++found->second.matches;
        edited.replace(lineStart, 4, found->second.command);
    }
    for (const auto& [id, commit] : planned) {
        if (commit.matches != 1) {
            outcome.error = "commit " + id + (commit.matches == 0 ? " has no pick line" : " has more than one pick line");
            return outcome;
        }
    }
    outcome.ok = true;
    outcome.todo = std::move(edited);
    return outcome;
}

} // namespace brantel::publish

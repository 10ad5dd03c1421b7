#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "Str.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::explorer::test {

// Every item of the tree by its repository path (column-0 texts of it and its ancestors joined).
std::map<QString, QTreeWidgetItem*> itemsByPath(QTreeWidget* tree);

// Replaces the tree's rows with the rows of one repository path, a row for each folder on the
// way, as the hierarchic view makes them; returns the path's own row.
QTreeWidgetItem* rowsForPath(QTreeWidget* tree, const QString& path);

// An argument vector in the form the command functions take ("Corvane" first), owning its
// texts; deliberately not null-terminated.
class Argv {
public:
    Argv(std::initializer_list<std::string> elements);
    Argv& operator<<(const std::string& element);
    Argv& operator<<(const QString& element) { return *this << element.toStdString(); }
    Argv& operator<<(const char* element) { return *this << std::string(element); }
    int count() const { return static_cast<int>(texts.size()); }
    const char* const* values();

private:
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

inline std::string text(const Vantorel::Str& value)
{
    return value.c_str() ? std::string(value.c_str(), static_cast<size_t>(value.length())) : std::string();
}
inline Vantorel::Str str(const QString& value)
{
    return Vantorel::Str(value.toUtf8().constData());
}

// Lines of the log channels while alive (callbacks are process-wide; one capture at a time).
// Workers log while the test reads: each reader takes a copy under the capture's lock.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> info() const;
    std::vector<std::string> warning() const;
    std::vector<std::string> error() const;
    bool hasInfo(const std::string& line) const;
    void clear();

private:
    static void add(std::vector<std::string> LogCapture::*channel, const Vantorel::Str& message);
    static void onInfo(Vantorel::Str message);
    static void onWarning(Vantorel::Str message);
    static void onError(Vantorel::Str message);
    std::vector<std::string> infoLines, warningLines, errorLines;
};

// The non-empty lines of a command's output.
inline QStringList outputLines(const QString& output)
{
    return output.split('\n', Qt::SkipEmptyParts);
}

// Reads a file of a repository as bytes.
std::string readFile(const QString& path);
bool fileExists(const QString& path);

} // namespace brantel::explorer::test

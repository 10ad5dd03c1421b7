#include "GitTestSupport.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <mutex>

#include "Libgit2Support.h"
#include "Log.h"
#include "FileContents.h"
#include "GitHome.h"
#include "TempHome.h"

namespace brantel::explorer::test {
namespace {

std::mutex captureLock;
LogCapture* activeCapture = nullptr;

// One temporary home that libgit2 reads its configuration from, for the whole program.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new brantel::test::GitHomeEnvironment);

} // namespace

QTreeWidgetItem* rowsForPath(QTreeWidget* tree, const QString& path)
{
    tree->clear();
    QTreeWidgetItem* row = nullptr;
    for (const QString& part : path.split('/')) {
        row = row ? new QTreeWidgetItem(row) : new QTreeWidgetItem(tree);
        row->setText(0, part);
    }
    return row;
}

std::map<QString, QTreeWidgetItem*> itemsByPath(QTreeWidget* tree)
{
    std::map<QString, QTreeWidgetItem*> items;
    std::vector<std::pair<QTreeWidgetItem*, QString>> pending;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        pending.push_back({tree->topLevelItem(i), QString()});
    while (!pending.empty()) {
        auto [item, parent] = pending.back();
        pending.pop_back();
        const QString path = parent.isEmpty() ? item->text(0) : parent + '/' + item->text(0);
        items[path] = item;
        for (int i = 0; i < item->childCount(); ++i)
            pending.push_back({item->child(i), path});
    }
    return items;
}

Argv::Argv(std::initializer_list<std::string> elements) : texts(elements) {}

Argv& Argv::operator<<(const std::string& element)
{
    texts.push_back(element);
    return *this;
}

const char* const* Argv::values()
{
    pointers.clear();
    for (const std::string& element : texts)
        pointers.push_back(element.c_str());
    return pointers.data();
}

void LogCapture::add(std::vector<std::string> LogCapture::*channel, const Vantorel::Str& message)
{
    std::lock_guard<std::mutex> guard(captureLock);
    if (activeCapture)
        (activeCapture->*channel).push_back(text(message));
}
void LogCapture::onInfo(Vantorel::Str message) { add(&LogCapture::infoLines, message); }
void LogCapture::onWarning(Vantorel::Str message) { add(&LogCapture::warningLines, message); }
void LogCapture::onError(Vantorel::Str message) { add(&LogCapture::errorLines, message); }

std::vector<std::string> LogCapture::info() const
{
    std::lock_guard<std::mutex> guard(captureLock);
    return infoLines;
}

std::vector<std::string> LogCapture::warning() const
{
    std::lock_guard<std::mutex> guard(captureLock);
    return warningLines;
}

std::vector<std::string> LogCapture::error() const
{
    std::lock_guard<std::mutex> guard(captureLock);
    return errorLines;
}

bool LogCapture::hasInfo(const std::string& line) const
{
    std::lock_guard<std::mutex> guard(captureLock);
    return std::find(infoLines.begin(), infoLines.end(), line) != infoLines.end();
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> guard(captureLock);
    infoLines.clear();
    warningLines.clear();
    errorLines.clear();
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> guard(captureLock);
    activeCapture = this;
    Vantorel::Log::registerCallback(onInfo, Vantorel::Log::Info);
    Vantorel::Log::registerCallback(onWarning, Vantorel::Log::Warning);
    Vantorel::Log::registerCallback(onError, Vantorel::Log::Error);
}

LogCapture::~LogCapture()
{
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info);
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Warning);
    Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Error);
    std::lock_guard<std::mutex> guard(captureLock);
    activeCapture = nullptr;
}

std::string readFile(const QString& path)
{
    return brantel::test::readWholeFile(path).toStdString();
}

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace brantel::explorer::test

#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <fstream>
#include <string>

#include "EzDiagnostics.h"
#include "EzScanner.h"
#include "EzSymbolTable.h"
#include "Str.h"
#include "TempHome.h"

namespace ezfront {

// Captures the compiler's trace output while it lives.
class TraceCapture {
public:
    TraceCapture()
    {
        Vantorel::setCompilerTraceSink([this](const char* text, size_t length) { captured.append(text, length); });
    }
    ~TraceCapture() { Vantorel::setCompilerTraceSink(nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    const std::string& text() const { return captured; }
    void clear() { captured.clear(); }

private:
    std::string captured;
};

// A fresh home for each test, sources written into it, and the compiler state left closed.
class EzFrontEndTest : public ::testing::Test {
protected:
    ~EzFrontEndTest() override
    {
        Vantorel::closeScanner();
        Vantorel::releaseSymbolTable();
    }

    std::string writeSource(const std::string& name, const std::string& bytes)
    {
        std::string path = QDir(home.path()).filePath(QString::fromStdString(name)).toStdString();
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }

    // Opens the scanner on bytes as a ".ez" (fold) or ".d" source; the result of the first read.
    bool openText(const std::string& bytes, bool fold, const std::string& name = "source")
    {
        std::string path = writeSource(name + (fold ? ".ez" : ".d"), bytes);
        return Vantorel::openScanner(Vantorel::Str(path.c_str()), fold);
    }

    // Starts a compilation the way the driver does: diagnostics reset, scanner open, tables set.
    bool beginCompilation(const std::string& bytes, bool fold)
    {
        Vantorel::resetDiagnostics();
        bool opened = openText(bytes, fold);
        Vantorel::initSymbolTable();
        return opened;
    }

    brantel::test::TempHome home;
    TraceCapture trace;
};

} // namespace ezfront

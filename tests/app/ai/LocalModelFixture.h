#pragma once

#include <QTemporaryDir>

#include <string>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "TempHome.h"
#include "TinyGguf.h"

namespace brantel::test {

// A temporary home with the settings documents loaded from it, the info log captured, and
// helpers that point the local-model settings at the back-end and a generated model. ctest runs
// each test in a process of its own: the binding and the library's model are process-wide.
class LocalModelTest : public ::testing::Test {
protected:
    LocalModelTest();

    void setBackend(const char* backend);
    // Writes a model of that kind and names it in the AI settings with the context size.
    std::string useModel(tools::TinyGgufEnding ending, int contextSize, bool withModelNameKey = true);

    TempHome home;
    OffscreenApp app;
    InfoLogCapture log;
    QTemporaryDir models;
};

} // namespace brantel::test

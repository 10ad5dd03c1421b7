#pragma once

#include "TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace brantel::test {

// One temporary home for a whole test program, set before libgit2 first looks for the user's
// configuration, so that neither the real HOME nor /etc/gitconfig takes part. Register it
// once per test program with ::testing::AddGlobalTestEnvironment(new GitHomeEnvironment).
class GitHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TempHome> home;
};

} // namespace brantel::test

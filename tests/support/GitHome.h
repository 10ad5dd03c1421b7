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

// libgit2 looks for the user's configuration in folder while this lives, as git does through
// this test's HOME; where it looked before afterwards.
class GlobalGitConfigFolder {
public:
    explicit GlobalGitConfigFolder(const QString& folder);
    ~GlobalGitConfigFolder();
    GlobalGitConfigFolder(const GlobalGitConfigFolder&) = delete;
    GlobalGitConfigFolder& operator=(const GlobalGitConfigFolder&) = delete;

private:
    QByteArray kept;
};

} // namespace brantel::test

/*
 * Checks the process-wide libgit2 setup, the error accessors, the checkout options and the owning
 * handles that the other git code builds on.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Libgit2Support.h"

namespace brantel::git {
namespace {

TEST(Libgit2Support, LastErrorIsNeverNullAndCheckoutIsNeverADryRun)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    // The last error outlives the call that set it, so it is cleared before the empty state is
    // checked.
    git_error_clear();
    EXPECT_STREQ(lastGitErrorMessage(), "");
    EXPECT_FALSE(hasLastGitError());
    EXPECT_EQ(lastGitErrorClass(), GIT_ERROR_NONE);
    git_error_set_str(GIT_ERROR_INVALID, "boom");
    EXPECT_STREQ(lastGitErrorMessage(), "boom");
    EXPECT_TRUE(hasLastGitError());
    EXPECT_EQ(lastGitErrorClass(), GIT_ERROR_INVALID);

    // Exact comparisons: the default is Safe, extra flags are added to the mode, and Force does
    // not carry the Safe flag along.
    EXPECT_EQ(makeCheckoutOptions().checkout_strategy, unsigned(GIT_CHECKOUT_SAFE));
    EXPECT_EQ(makeCheckoutOptions(CheckoutMode::Safe, GIT_CHECKOUT_ALLOW_CONFLICTS).checkout_strategy,
              unsigned(GIT_CHECKOUT_SAFE | GIT_CHECKOUT_ALLOW_CONFLICTS));
    EXPECT_EQ(makeCheckoutOptions(CheckoutMode::Force).checkout_strategy, unsigned(GIT_CHECKOUT_FORCE));
}

// The process-wide init is never given back: a counted init/shutdown pair of another caller
// leaves libgit2 usable, and handles opened before it stay valid.
TEST(Libgit2Support, InitOutlivesCountedPairsAndHandlesFreeOnce)
{
    ASSERT_TRUE(ensureLibgit2Initialized());
    ASSERT_TRUE(ensureLibgit2Initialized());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    git_repository* raw = nullptr;
    ASSERT_EQ(git_repository_init(&raw, dir.path().toUtf8().constData(), 0), 0) << lastGitErrorMessage();
    RepositoryHandle repository(raw);

    // Both calls return the count after themselves: with one init outstanding, this gives 2 and
    // the shutdown 1, so libgit2 stays up.
    ASSERT_GT(git_libgit2_init(), 1);
    EXPECT_GE(git_libgit2_shutdown(), 1);

    git_index* rawIndex = nullptr;
    ASSERT_EQ(git_repository_index(&rawIndex, repository.get()), 0) << lastGitErrorMessage();
    IndexHandle index(rawIndex);
    EXPECT_EQ(git_index_entrycount(index.get()), 0u);
    IndexHandle empty; // an empty handle frees nothing
    // The repository goes first while the index handle still holds its own reference; that one is
    // released at the end of the scope, where the reset handle has nothing left to free.
    repository.reset();
}

} // namespace
} // namespace brantel::git

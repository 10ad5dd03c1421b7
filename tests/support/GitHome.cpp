/*
 * Points libgit2's configuration search paths, which are global to the process, at folders the
 * tests choose, for a whole program or for one object's lifetime.
 */
#include "GitHome.h"

#include <git2.h>

namespace brantel::test {

void GitHomeEnvironment::SetUp() {
    home = std::make_unique<TempHome>();
    git_libgit2_init();
    const QByteArray folder = home->path().toUtf8();
    for (int level :
         {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_PROGRAMDATA})
        git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, folder.constData());
}

void GitHomeEnvironment::TearDown() {
    home.reset();
}

GlobalGitConfigFolder::GlobalGitConfigFolder(const QString& folder) {
    // Init calls are counted: this one is matched by the destructor's shutdown, so the library is
    // up for both path changes.
    git_libgit2_init();
    git_buf path = GIT_BUF_INIT;
    if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, &path) == 0 && path.ptr)
        kept = QByteArray(path.ptr, int(path.size));
    git_buf_dispose(&path);
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, folder.toUtf8().constData());
}

GlobalGitConfigFolder::~GlobalGitConfigFolder() {
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, kept.constData());
    git_libgit2_shutdown();
}

} // namespace brantel::test

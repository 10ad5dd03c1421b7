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

} // namespace brantel::test

// The explorer's privacy analysis of its history: asks for the keywords, then hands the walk
// to a worker with a handle of its own.
#include "Corvane.h"

#include <git2.h>

#include "DatabaseSettings.h"
#include "KeywordDialog.h"
#include "Log.h"
#include "PrivacyAnalysis.h"
#include "Prompts.h"
#include "SharedLlamaModel.h"

void Corvane::aiPrivacyAnalysis() {
    if (!openRepo())
        return;
    const QString gitFolder = QString::fromUtf8(git_repository_path(repository));
    closeRepo();
    const brantel::explorer::AuditRepositoryNames names = brantel::explorer::auditRepositoryNames(gitFolder);
    Vantorel::Log::infof("Repository Path: %s\n", names.path.toUtf8().constData());
    Vantorel::Log::infof("Repository Name: %s\n", names.name.toUtf8().constData());

    brantel::ai::KeywordDialog dialog(this);
    if (brantel::prompts().exec(&dialog) != QDialog::Accepted) {
        Vantorel::Log::infof("User canceled keyword input.\n");
        return;
    }
    brantel::explorer::PrivacyAnalysisOptions options;
    options.gitFolder = gitFolder;
    options.repositoryName = names.name;
    options.keywords = dialog.keywords();
    options.skipExisting = dialog.skipExisting();
    options.database = brantel::auditDatabaseSettings();
    // The worker reads no settings: the model is loaded here, on the GUI thread.
    brantel::loadSharedLlamaModel();
    auto* run = new brantel::explorer::PrivacyAnalysisRun(options, this);
    run->start();
}

// The Help menu's about box and acknowledgements.
#include "GitMainWindow.h"

#include <cstdio>

#include "AcknowledgmentsDialog.h"
#include "ComponentVersions.h"
#include "Prompts.h"

void GitMainWindow::about() {
    const brantel::Libgit2Version git = brantel::libgit2Version();
    std::printf("libgit2 version : major %d minor %d rev %d", git.major, git.minor, git.revision);
    std::fflush(stdout);

    // The OpenSSL text has no line break of its own, so Qt's version follows it on its line.
    const QString text = QStringLiteral("Brantel, a desktop client for Git repositories\n\n") +
                         QStringLiteral("libgit2 version : major %1 minor %2 rev %3\n")
                             .arg(git.major)
                             .arg(git.minor)
                             .arg(git.revision) +
                         brantel::libssh2Text() + QStringLiteral("\n") + brantel::opensslText() +
                         QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())) +
                         QStringLiteral("\nLlama.cpp ") + QLatin1String(brantel::llamaBuildDescription) +
                         QStringLiteral(" ") + QLatin1String(brantel::llamaBuildDate) +
                         QStringLiteral("\nSee Help/Acknowledgments for license details");
    brantel::prompts().message(nullptr, QMessageBox::NoIcon, QStringLiteral("About"), text);
}

void GitMainWindow::acknowledgments() {
    // Stays a child of the window after it closes; every call adds another.
    auto* dialog = new brantel::AcknowledgmentsDialog(this);
    dialog->resize(800, 650);
    brantel::prompts().exec(dialog);
}

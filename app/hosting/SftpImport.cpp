#include "SftpImport.h"

#include <QDir>

#include <cstdio>

#include "SftpSession.h"

namespace brantel::hosting {

namespace {

} // namespace

int importRepositoryOverSftp(int argc, const std::vector<std::string>& arguments, int port)
{
    if (argc < 6 || arguments.size() < 6) {
        std::printf("sftp import: six arguments expected\n");
        return -1;
    }
    const std::string& host = arguments[1];
    SshLogin login;
    login.user = arguments[2];
    login.password = arguments[3];
    login.usePassword = true;
    const QString home = QDir::homePath();
    login.publicKeyPath = (home + QStringLiteral("/.ssh/id_rsa.pub")).toStdString();
    login.privateKeyPath = (home + QStringLiteral("/.ssh/id_rsa")).toStdString();
    const std::string& remoteFolder = arguments[4];
    const std::string& localFolder = arguments[5];

    SftpSession session;
    if (!session.open(host, port, login, true)) {
        std::printf("sftp import: %s\n", session.error().c_str());
        return session.failedBeforeLogin() ? -1 : 2;
    }
    std::vector<SftpEntry> entries;
    if (!session.list(remoteFolder, entries)) {
        std::printf("sftp import: %s\n", session.error().c_str());
        return 3;
    }
    for (const SftpEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..")
            continue;
        if (!safeName(entry.name)) {
            std::printf("sftp import: refused server file name\n");
            return 3;
        }
        std::printf("%s %s\n", entry.directory ? "folder" : "file  ", entry.name.c_str());
        if (!entry.regularFile)
            continue;
        if (!session.download(remoteFolder + "/" + entry.name, localFolder + "/" + entry.name, entry.size, false,
                              nullptr)) {
            std::printf("sftp import: %s\n", session.error().c_str());
            return 4;
        }
    }
    std::printf("sftp import: done\n");
    return 0;
}

} // namespace brantel::hosting

#include "SftpImport.h"

#include <QFile>

#include <cstdio>

#include "SftpSession.h"
#include "SshLoginKeys.h"

namespace brantel::hosting {

namespace {

// One line of the listing, as the server's long entry or from the attributes it sent.
void printListingLine(const SftpEntry& entry)
{
    if (!entry.longEntry.empty()) {
        std::printf("%s\n", entry.longEntry.c_str());
        return;
    }
    std::printf("%s", entry.hasPermissions ? "--fix----- " : "---------- ");
    if (entry.hasIds)
        std::printf("%4lu %4lu ", entry.uid, entry.gid);
    else
        std::printf("   -    - ");
    if (entry.hasSize)
        std::printf("%8llu ", static_cast<unsigned long long>(entry.size));
    std::printf("%s\n", entry.name.c_str());
}

} // namespace

int importRepositoryOverSftp(int argc, const std::vector<std::string>& arguments, int port,
                             const std::atomic<bool>* cancel)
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
    const remote::SshLoginKeys keys = remote::sshLoginKeys();
    login.publicKeyPath = QFile::encodeName(keys.publicKey).toStdString();
    login.privateKeyPath = QFile::encodeName(keys.privateKey).toStdString();
    const std::string& remoteFolder = arguments[4];
    const std::string& localFolder = arguments[5];

    SftpSession session;
    const bool opened = session.open(host, port, login, true, cancel);
    if (!session.hostKeySha1().empty())
        std::printf("Fingerprint: %s\n", session.hostKeySha1().c_str());
    if (!session.offeredMethods().empty())
        std::printf("Authentication methods: %s\n", session.offeredMethods().c_str());
    if (!session.loginMethod().empty())
        std::printf("\tAuthentication by %s %s\n", session.loginMethod().c_str(),
                    session.loggedIn() ? "succeeded." : "failed!");
    else if (session.loggedIn())
        std::printf("Authentication success!\n");
    if (!opened) {
        std::printf("sftp import: %s\n", session.error().c_str());
        return session.failedBeforeLogin() ? -1 : 2;
    }
    std::printf("libssh2_sftp_opendir()!\n");
    std::vector<SftpEntry> entries;
    if (!session.list(remoteFolder, entries)) {
        std::printf("sftp import: %s\n", session.error().c_str());
        return 3;
    }
    std::printf("libssh2_sftp_opendir() is done, now receive listing!\n");
    for (const SftpEntry& entry : entries) {
        printListingLine(entry);
        if (entry.name == "." || entry.name == "..")
            continue;
        if (!safeName(entry.name)) {
            std::printf("sftp import: refused server file name\n");
            return 3;
        }
        if (!entry.regularFile)
            continue;
        std::printf("downloading regular file %s\n", entry.name.c_str());
        // Copied beside its name and renamed over it when whole: a failed copy leaves an
        // earlier local file of that name as it was.
        const std::string target = localFolder + "/" + entry.name;
        const std::string partial = localFolder + "/." + entry.name + ".sftp-part";
        if (!session.download(remoteFolder + "/" + entry.name, partial, entry.size, SftpSession::Resume::No, cancel) ||
            std::rename(partial.c_str(), target.c_str()) != 0) {
            std::remove(partial.c_str());
            std::printf("sftp import: %s\n", session.error().c_str());
            return 4;
        }
    }
    std::printf("all done\n");
    return 0;
}

} // namespace brantel::hosting

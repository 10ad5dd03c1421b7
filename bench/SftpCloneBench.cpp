// The SFTP clone (staged, verified, flushed block by block) of a bare repository of 5,000 loose
// objects and of one with a 100 MiB pack, against OpenSSH's `sftp -b` getting the same objects
// and refs folders recursively from the same loopback sshd.
// Usage: brantel_sftp_clone_bench WORK_FOLDER [RUNS]
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "SftpCloneEngine.h"
#include "SshServer.h"

namespace {

using brantel::bench::git;
using brantel::hosting::SftpCloneEngine;

// A bare repository made once: 5,000 loose objects (blobs of a few hundred bytes, their trees
// and one commit), or one pack of 100 MiB that does not compress.
QString makeRepository(const QString& bare, bool packed)
{
    // A HEAD file marks a repository made by an earlier start, which is reused because building
    // one takes far longer than a run.
    if (QFileInfo::exists(bare + "/HEAD"))
        return bare;
    const QString work = bare + "-work";
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    git(work, {"init", "-q", "-b", "main"});
    // The fixed seed makes the generated file contents the same whenever the repository has to be
    // built again.
    QRandomGenerator random(11);
    if (packed) {
        QByteArray noise(100 * 1024 * 1024, '\0');
        // fillRange counts 32-bit words, not bytes, hence the division: 104,857,600 bytes are
        // 26,214,400 words.
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QFile file(work + "/noise.bin");
        file.open(QIODevice::WriteOnly);
        file.write(noise);
    } else {
        // 4,900 blobs in 50 folders: with their 51 trees and the commit, 4,952 objects.
        for (int i = 0; i < 4900; ++i) {
            // The remainder deals the files out evenly, 98 to each of the 50 folders. File 123
            // becomes d23/f123.txt.
            QDir().mkpath(work + QStringLiteral("/d%1").arg(i % 50));
            QFile file(work + QStringLiteral("/d%1/f%2.txt").arg(i % 50).arg(i));
            file.open(QIODevice::WriteOnly);
            // A fresh random number per file keeps the blobs distinct, since git stores equal
            // contents as one object and the total would drop. Up to 20 digits repeated 20 to 49
            // times stays below 1,000 bytes.
            file.write(QByteArray::number(random.generate64()).repeated(20 + i % 30));
        }
        // These top-level files fill the count up: 4,952 + 48 = 5,000. Their contents differ too:
        // file 1 holds 100 ones and file 11 holds 200.
        for (int i = 0; i < 48; ++i) {
            QFile file(work + QStringLiteral("/top%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray::number(i).repeated(100));
        }
    }
    git(work, {"add", "-A"});
    git(work, {"commit", "-q", "-m", "bench"});
    // With --no-local git uses its ordinary transport instead of copying or linking the object
    // files, so the bare repository receives a pack in both cases.
    git(work, {"clone", "-q", "--bare", "--no-local", work, bare});
    if (!packed) {
        // A clone arrives packed: unpack it into loose objects again.
        const QString pack = QDir(bare + "/objects/pack").entryList({"*.pack"}).value(0);
        // The pack has to leave the repository before it is unpacked, because unpack-objects skips
        // objects the repository already has and would write nothing. Removing the folder also
        // drops the pack's index.
        QFile::rename(bare + "/objects/pack/" + pack, work + "/all.pack");
        QDir(bare + "/objects/pack").removeRecursively();
        QDir().mkpath(bare + "/objects/pack");
        QProcess unpack;
        unpack.setWorkingDirectory(bare);
        unpack.setStandardInputFile(work + "/all.pack");
        unpack.start(QStringLiteral("git"), {"unpack-objects", "-q"});
        unpack.waitForFinished(-1);
    }
    QDir(work).removeRecursively();
    return bare;
}

// Counts regular files at any depth, so a pack and its index count as two. A folder that does not
// exist gives 0.
int countFiles(const QString& folder)
{
    int count = 0;
    for (QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories); files.hasNext(); files.next())
        ++count;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QDir().mkpath(work);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    const QString ssh = home.path() + "/.ssh";
    QDir().mkpath(ssh);
    QDir().mkpath(home.path() + "/sshd");
    const QString key = ssh + "/id_ed25519";
    brantel::test::SshServer server;
    // The order of the two conditions matters: the key pair must exist before the server starts,
    // because the server is handed the public half read from disk.
    if (!brantel::test::sshKeygen(QStringLiteral("ed25519"), key) ||
        !server.start(home.path() + "/sshd", brantel::test::readWholeFile(key + ".pub"))) {
        std::fprintf(stderr, "sshd did not start: %s\n", server.errors().constData());
        return 1;
    }
    // Written only once the server runs, since the line describes that server. Without it the sftp
    // call below, which insists on a known host key, would refuse to connect.
    brantel::test::writeWholeFile(ssh + "/known_hosts", server.knownHostsLine() + '\n');
    const QString user = brantel::test::currentUserName();
    // Everything the copy reads or writes lives in the cache folder, on the same disk.
    const QString target = work + "/target";

    struct Case {
        const char* name;
        bool packed;
    };
    for (const Case& c : {Case{"5,000 loose objects", false}, Case{"one 100 MiB pack", true}}) {
        const QString bare = makeRepository(work + (c.packed ? "/packed.git" : "/loose.git"), c.packed);
        int cloneFiles = 0;
        const double clone = brantel::bench::warmedMedianMs(runs, [&] {
            // Clearing the previous copy is inside the timed part, here and in the sftp run alike,
            // so each run starts without a target and both sides carry that cost.
            QDir(target).removeRecursively();
            SftpCloneEngine engine("127.0.0.1", server.port(), bare.toStdString(), target.toStdString(), true);
            engine.setPublicKeyAuth(user.toStdString(), (key + ".pub").toStdString(), key.toStdString(), "");
            if (!engine.clone())
                std::fprintf(stderr, "the clone failed\n");
            cloneFiles = countFiles(target + "/objects");
        });
        // The batch copies only objects and refs, one recursive get for each. It names the full
        // destination of each folder, while target itself has to exist beforehand.
        const QString batch = home.path() + "/batch";
        brantel::test::writeWholeFile(batch, ("get -r " + bare + "/objects " + target + "/objects\nget -r " + bare +
                                              "/refs " + target + "/refs\n")
                                                 .toUtf8());
        int sftpFiles = 0;
        const double reference = brantel::bench::warmedMedianMs(runs, [&] {
            QDir(target).removeRecursively();
            QDir().mkpath(target);
            // OpenSSH takes the home folder from the user database rather than from HOME, so the
            // key and the known hosts file are named explicitly. BatchMode makes it fail instead
            // of waiting for a password.
            brantel::bench::runProgram(QStringLiteral("sftp"),
                                       {"-q", "-b", batch, "-P", QString::number(server.port()), "-i", key, "-o",
                                        "UserKnownHostsFile=" + ssh + "/known_hosts", "-o", "StrictHostKeyChecking=yes",
                                        "-o", "BatchMode=yes", user + "@127.0.0.1"});
            sftpFiles = countFiles(target + "/objects");
        });
        // Both counts come from the last run of their side. Differing counts mean the two did not
        // copy the same set of files, so the ratio would compare unequal work.
        if (cloneFiles != sftpFiles)
            std::fprintf(stderr, "%s: the clone holds %d object files, sftp %d\n", c.name, cloneFiles, sftpFiles);
        std::printf("%s (%d files under objects/): SFTP clone %.0f ms, sftp -b %.0f ms, ratio %.2f\n", c.name,
                    cloneFiles, clone, reference, clone / reference);
    }
    // Only the copy is removed. The source repositories stay in the work folder, and the next
    // start finds them there.
    QDir(target).removeRecursively();
    return 0;
}

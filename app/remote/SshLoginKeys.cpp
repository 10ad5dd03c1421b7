#include "SshLoginKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "RemoteUrls.h"
#include "SettingsStores.h"

namespace brantel::remote {

const char* const rsaSha1Limit = "This SSH library supports RSA keys only with SHA-1 signatures, which current "
                                 "OpenSSH servers refuse; use an ed25519 or ECDSA key.";

SshLoginKeys sshLoginKeys()
{
    const QString chosen = credentialText("ssh_key").trimmed();
    if (!chosen.isEmpty())
        return {chosen, privateKeyPathFor(chosen)};
    const QString folder = QDir::homePath() + QStringLiteral("/.ssh/");
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const QString privateKey = folder + QLatin1String(name);
        if (QFileInfo::exists(privateKey))
            return {privateKey + QStringLiteral(".pub"), privateKey};
    }
    return {folder + QStringLiteral("id_ed25519.pub"), folder + QStringLiteral("id_ed25519")};
}

bool isRsaKeyFile(const QString& path)
{
    QFile file(path.endsWith(QLatin1String(".pub")) ? path : path + QStringLiteral(".pub"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(8) == "ssh-rsa ";
}

} // namespace brantel::remote

/*
 * Derives the registry folder from the environment anew on each call, without creating or checking
 * it; a relative XDG_CONFIG_HOME is passed over for the home folder's .config.
 */
#include "platform/core/RegistryFolder.h"

#include <QDir>
#include <QFile>

namespace pw::reg {

QString registryFolder()
{
    const QByteArray env = qgetenv("POSTWARDEN_REGISTRY");
    if (!env.isEmpty())
        return QDir::cleanPath(QFile::decodeName(env));
    QString config = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/postwarden/registry"));
}

} // namespace pw::reg

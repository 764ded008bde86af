#include "common/LanguageFiles.h"

#include <QDir>
#include <QFileInfo>

namespace LanguageFiles {

namespace {

const QString kExtension = QStringLiteral(".Lng");

// The folder and the name prefix that strHomeDir & "x" gives: HomeDir is joined to
// the name without a separator, as the stored value says.
void splitHome(const QString &strHomeDir, QDir &dir, QString &prefix)
{
    const QFileInfo probe(strHomeDir.isEmpty() ? QStringLiteral("x") : strHomeDir + QStringLiteral("x"));
    dir = probe.dir();
    prefix = probe.fileName().chopped(1);
}

} // namespace

QString strLanguageFile(const QString &strHomeDir, const QString &strName)
{
    const QString exact = strHomeDir + strName + kExtension;
    if (QFileInfo(exact).isFile())
        return exact;
    QDir dir;
    QString prefix;
    splitHome(strHomeDir, dir, prefix);
    const QString wanted = prefix + strName + kExtension;
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &file : files)
        if (file.size() == wanted.size() && file.startsWith(prefix + strName)
            && file.endsWith(kExtension, Qt::CaseInsensitive))
            return dir.filePath(file);
    return {};
}

QStringList astrLanguageNames(const QString &strHomeDir)
{
    QDir dir;
    QString prefix;
    splitHome(strHomeDir, dir, prefix);
    QStringList names;
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &file : files)
        if (file.startsWith(prefix) && file.size() > prefix.size() + kExtension.size() - 1
            && file.endsWith(kExtension, Qt::CaseInsensitive))
            names << strCutExtension(file.mid(prefix.size()), kExtension);
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString strCutExtension(const QString &strName, const QString &strExt)
{
    const qsizetype at = strName.lastIndexOf(strExt, -1, Qt::CaseInsensitive);
    return at < 0 ? strName : strName.left(at);
}

} // namespace LanguageFiles

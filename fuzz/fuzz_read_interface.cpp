// The language-file reader on arbitrary bytes, through a real file, followed by
// look-ups of every name it stored.
#include "SilentBoxes.h"
#include "common/modReadLang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // In memory when the machine has /dev/shm: the disk would set the pace.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QStringLiteral("/dev/shm/pw-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/pw-fuzz-XXXXXX"));
    static const QString path = dir.path() + QStringLiteral("/fuzz.Lng");
    fuzzing::silenceBoxes();

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();
    check(modReadLang::ReadInterface(path));

    const std::vector<modReadLang::LangEntry> &table = modReadLang::LangTable();
    QHash<QString, QString> last; // upper-cased name -> value of its last entry
    for (const modReadLang::LangEntry &entry : table) {
        check(!entry.strName.contains(QLatin1Char(' ')) && !entry.strName.contains(QLatin1Char('\r'))
            && !entry.strName.contains(QLatin1Char('\'')));
        check(!entry.strValue.contains(QLatin1Char('"')) && !entry.strValue.contains(QLatin1Char('\r')));
        last.insert(entry.strName.toUpper(), entry.strValue);
    }
    // The look-up gives the value of the last entry of that name (a bounded sample).
    const std::size_t lookUps = std::min<std::size_t>(table.size(), 32);
    for (std::size_t i = 0; i < lookUps; ++i)
        check(modReadLang::strGetIntVarVal(table[i].strName) == last.value(table[i].strName.toUpper()));
    modReadLang::strGetIntVarVal(QStringLiteral("HelpFile"));
    return 0;
}

// Helper of the multi-process registry test: one writer among several. Writes its own
// values and a shared one many times, reads them back, and ends with exit code 2 on the
// first registry operation that does not succeed.
//   registry_stress ID COUNT
#include "platform/Registry.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

using namespace pw::reg;

namespace {

const QString kKey = QStringLiteral("Software\\Stress");

int g_id = 0;

[[noreturn]] void failed(const char *what, int i, long status)
{
    std::fprintf(stderr, "process %d, round %d: %s gave status %ld\n", g_id, i, what, status);
    std::exit(2);
}

void check(const char *what, int i, long status)
{
    if (status != ERROR_SUCCESS)
        failed(what, i, status);
}

QByteArray read(const Key &key, const QString &name, int i)
{
    long type = REG_NONE;
    std::uint32_t size = 4096;
    QByteArray data;
    check("queryValue", i, key.queryValue(name, &type, &data, &size));
    if (type != REG_SZ)
        failed("queryValue type", i, type);
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: registry_stress ID COUNT\n", stderr);
        return 1;
    }
    g_id = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const QString own = QStringLiteral("P%1_").arg(g_id);
    const QString sub = kKey + QStringLiteral("\\P%1\\Sub").arg(g_id);

    Key created;
    check("create", -1, Key::create(HKEY_CURRENT_USER, kKey, KEY_ALL, created));
    created.close();

    for (int i = 0; i < count; ++i) {
        // A fresh key per round, as the settings layer opens one per call.
        Key key;
        check("open", i, Key::open(HKEY_CURRENT_USER, kKey, KEY_ALL, key));
        const QByteArray mine = szData(QStringLiteral("%1:%2").arg(g_id).arg(i));
        check("setValue own", i, key.setValue(own + QString::number(i), REG_SZ, mine));
        check("setValue shared", i, key.setValue(QStringLiteral("Shared"), REG_SZ, mine));
        check("setValue count", i, key.setValue(QStringLiteral("Count%1").arg(g_id), REG_SZ, mine));
        if (read(key, own + QString::number(i), i) != mine)
            failed("read back own value", i, -1);
        const QByteArray shared = read(key, QStringLiteral("Shared"), i);
        if (!shared.endsWith('\0') || !shared.contains(':'))
            failed("read shared value", i, -1);
        if (i % 50 == 0) {
            // Key creation and deletion contend for the same hive too.
            Key subKey;
            check("create subkey", i, Key::create(HKEY_CURRENT_USER, sub, KEY_ALL, subKey));
            check("setValue subkey", i, subKey.setValue(QStringLiteral("X"), REG_SZ, mine));
            subKey.close();
            check("deleteTree", i, key.deleteTree(QStringLiteral("P%1").arg(g_id)));
        }
    }
    return 0;
}

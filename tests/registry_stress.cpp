// Helper of the multi-process registry tests. Ends with exit code 2 on the first registry
// operation that does not succeed or read that is not what it must be.
//   registry_stress ID COUNT          one writer among several: writes its own values and
//                                     a shared one many times and reads them back
//   registry_stress relay ID PEERS ROUNDS
//                                     one of PEERS processes that pass a token around:
//                                     each waits for its turn by reading, finds the value
//                                     the previous holder wrote just before the token, and
//                                     writes both on
//   registry_stress reader            reads the value named on each line of its input and
//                                     prints it ("-" when missing), as the programs read
//   registry_stress transact ID COUNT one of several processes that each run COUNT
//                                     transactions: read the count Total, write Total + 1,
//                                     the value T<new total> = ID and the same count in a
//                                     second key
//   registry_stress hold NAME DATA    opens one transaction, sets NAME to DATA in it,
//                                     prints "held" and waits for a line: "commit" ends it
//                                     with success, anything else (or the input's end)
//                                     with a refusal; prints the transaction's status
#include "platform/registry/Registry.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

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

// The read every program makes for a setting: open, read, close in one.
QByteArray readOnce(const QString &name, long *status)
{
    long type = REG_NONE;
    QByteArray data;
    *status = queryValueOnce(HKEY_CURRENT_USER, kKey, name, &type, &data);
    return data;
}

int relay(int id, int peers, int rounds)
{
    g_id = id;
    using Clock = std::chrono::steady_clock;
    for (int round = 0; round < rounds; ++round) {
        const int turn = round * peers + id;
        const QByteArray expected = szData(QString::number(turn));
        // Bounded: a read that never sees the token pass would wait here for ever.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        long status = ERROR_SUCCESS;
        // Before the first turn nothing is written yet: no token is token 0.
        const auto token = [&] {
            const QByteArray value = readOnce(QStringLiteral("Token"), &status);
            return status == ERROR_FILE_NOT_FOUND ? szData(QStringLiteral("0")) : value;
        };
        while (token() != expected) {
            if (status != ERROR_FILE_NOT_FOUND)
                check("read token", turn, status);
            if (Clock::now() > deadline)
                failed("the token never came", turn, -1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        // Written before the token by whoever passed it: a read after the token must see it.
        const QByteArray before = readOnce(QStringLiteral("Before"), &status);
        if (turn == 0 ? status != ERROR_FILE_NOT_FOUND : before != expected)
            failed("value written before the token", turn, status);
        Key key;
        check("create", turn, Key::create(HKEY_CURRENT_USER, kKey, KEY_ALL, key));
        const QByteArray next = szData(QString::number(turn + 1));
        const QString mine = QStringLiteral("Mine%1").arg(id);
        check("setValue mine", turn, key.setValue(mine, REG_SZ, next));
        check("setValue before", turn, key.setValue(QStringLiteral("Before"), REG_SZ, next));
        check("setValue token", turn, key.setValue(QStringLiteral("Token"), REG_SZ, next));
        // This process's own write is seen by its next read too (the token may have
        // moved on already; the value only this process writes has not).
        if (readOnce(mine, &status) != next)
            failed("own write", turn, status);
    }
    return 0;
}

const QString kOther = QStringLiteral("Software\\Stress\\Other");

int transactions(int id, int count)
{
    g_id = id;
    Key created;
    check("create", -1, Key::create(HKEY_CURRENT_USER, kOther, KEY_ALL, created));
    created.close();
    for (int i = 0; i < count; ++i) {
        const long status = transact(HKEY_CURRENT_USER, [&](Transaction &t) -> long {
            long type = REG_NONE;
            QByteArray data;
            long total = 0;
            const long read = t.queryValue(kKey, QStringLiteral("Total"), &type, &data);
            if (read == ERROR_SUCCESS)
                total = QByteArray(data.constData()).toLong();
            else if (read != ERROR_FILE_NOT_FOUND)
                return read;
            const QString next = QString::number(total + 1);
            long s = t.setValue(kKey, QStringLiteral("T") + next, REG_SZ, szData(QString::number(id)));
            if (s == ERROR_SUCCESS)
                s = t.setValue(kKey, QStringLiteral("Total"), REG_SZ, szData(next));
            if (s == ERROR_SUCCESS)
                s = t.setValue(kOther, QStringLiteral("Total"), REG_SZ, szData(next));
            return s;
        });
        check("transact", i, status);
    }
    return 0;
}

int hold(const QString &name, const QString &data)
{
    const long status = transact(HKEY_CURRENT_USER, [&](Transaction &t) -> long {
        const long s = t.setValue(kKey, name, REG_SZ, szData(data));
        if (s != ERROR_SUCCESS)
            return s;
        std::cout << "held" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return line == "commit" ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
    std::cout << status << std::endl;
    return 0;
}

int reader()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        long status = ERROR_SUCCESS;
        const QByteArray data = readOnce(QString::fromStdString(line), &status);
        if (status == ERROR_SUCCESS)
            std::cout << std::string(data.constData(), data.isEmpty() ? 0 : std::strlen(data.constData())) << '\n';
        else
            std::cout << "-\n";
        std::cout.flush();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "reader") == 0)
        return reader();
    if (argc == 4 && std::strcmp(argv[1], "transact") == 0)
        return transactions(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0)
        return hold(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "relay") == 0)
        return relay(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc != 3) {
        std::fputs("usage: registry_stress ID COUNT | relay ID PEERS ROUNDS | reader | transact ID COUNT"
                   " | hold NAME DATA\n",
            stderr);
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
        long status = ERROR_SUCCESS;
        if (readOnce(own + QString::number(i), &status) != mine
            || readOnce(QStringLiteral("Count%1").arg(g_id), &status) != mine)
            failed("read back own values in one step", i, status);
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

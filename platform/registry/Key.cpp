// The key interface: keys opened and created, values read and written, trees deleted,
// and transactions over one hive.
#include "platform/registry/Hive.h"

namespace pw::reg {

namespace {

// Opening for any of these fails on a hive that can only be read.
constexpr std::uint32_t kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

// Both limits are inclusive, and a part's length is counted in QString's UTF-16 units, not in
// UTF-8 bytes. An empty list, which stands for the hive's root, passes.
long checkKeyPath(const QStringList &parts)
{
    if (parts.size() > kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    for (const QString &part : parts)
        if (part.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// The id of the key at a folded path: ERROR_FILE_NOT_FOUND when there is none, the
// database's status (failure when it gives none) when the look-up fails.
long keyAt(Hive &hive, const QString &folded, long failure, std::int64_t &id)
{
    int rc = SQLITE_OK;
    id = hive.lookup(folded, &rc);
    // Tested before the general check below, since -1 is negative too and would otherwise be
    // reported as a database failure.
    if (id == -1)
        return ERROR_FILE_NOT_FOUND;
    if (id < 0)
        return statusFor(rc, failure);
    return ERROR_SUCCESS;
}

// Inside a write transaction: finds or makes every key of the path; id is the last one's.
// inserted tells whether any was made.
long createKeyPath(Hive &hive, const QStringList &parts, std::int64_t &id, bool &inserted)
{
    // Grows by one part per round, so a parent is always found or made before its child: for A\B\C
    // the look-ups are a, then a\b, then a\b\c.
    QStringList prefix;
    // The root's row has id 0, so a new top-level key gets the root as its parent, and an empty
    // path ends with the root itself.
    id = 0;
    for (const QString &part : parts) {
        prefix << part;
        const QString folded = foldedPath(prefix);
        int rc = SQLITE_OK;
        std::int64_t child = hive.lookup(folded, &rc);
        if (child == -2)
            return statusFor(rc, ERROR_CANTWRITE);
        if (child == -1) {
            // The name keeps the caller's spelling for listings; the folded full path is what
            // later look-ups match.
            Use ins(hive.insertKey);
            ins.bind(1, id);
            ins.bind(2, part.toUtf8());
            ins.bind(3, folded.toUtf8());
            rc = ins.step();
            if (rc != SQLITE_DONE)
                return statusFor(rc, ERROR_CANTWRITE);
            // Read before anything else is inserted on this connection; the hive's mutex, held by
            // the caller, keeps other threads from slipping in between.
            child = sqlite3_last_insert_rowid(hive.m_db);
            // Set but never cleared here, so a caller can pass a flag that already records earlier
            // writes.
            inserted = true;
        }
        id = child;
    }
    return ERROR_SUCCESS;
}

// Inside a write transaction: the key at the folded path with everything below it.
long deleteKeyTree(Hive &hive, const QString &target)
{
    std::int64_t id = 0;
    if (const long status = keyAt(hive, target, ERROR_CANTWRITE, id); status != ERROR_SUCCESS)
        return status;
    int rc = SQLITE_OK;
    // The values first, then the keys they hang on.
    for (const Statement *statement : {&hive.deleteTreeValues, &hive.deleteTreeKeys}) {
        // Made anew in each round, so the first statement is reset before the second one runs.
        Use q(*statement);
        // A parameter that was not bound counts as NULL in SQLite: the delete would then match no
        // key and could still end with SQLITE_DONE, which reads as success.
        if (rc = q.bind(1, id); rc != SQLITE_OK)
            return statusFor(rc, ERROR_CANTWRITE);
        if (rc = q.step(); rc != SQLITE_DONE)
            return statusFor(rc, ERROR_CANTWRITE);
    }
    return ERROR_SUCCESS;
}

} // namespace

long checkKeyPath(const QString &path)
{
    return checkKeyPath(splitPath(path));
}

QByteArray szData(const QString &text)
{
    // The terminating zero is part of the data and so of its size: "ab" gives three bytes, an
    // empty text gives one.
    QByteArray data = text.toUtf8();
    data.append('\0');
    return data;
}

QByteArray dwordData(std::int32_t value)
{
    // Lowest byte first, whatever the machine's own order: 258 gives 02 01 00 00. Going through
    // unsigned makes -1 come out as four ff bytes.
    const auto u = static_cast<std::uint32_t>(value);
    QByteArray data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((u >> (8 * i)) & 0xff);
    return data;
}

Key::Key() = default;
Key::~Key() = default;
Key::Key(Key &&) noexcept = default;
Key &Key::operator=(Key &&) noexcept = default;

bool Key::isOpen() const
{
    return m_hive != nullptr;
}

void Key::close()
{
    // A size answer belongs to the key it was asked of, so it goes before this object can be
    // opened on another one.
    m_sizedValue.reset();
    m_hive.reset();
    m_id = -1;
    m_access = 0;
}

long Key::open(HKEY root, const QString &path, std::uint32_t access, Key &out)
{
    // Closed before anything can fail: on an error the caller holds a closed key, not the one it
    // had before.
    out.close();
    std::shared_ptr<Hive> hive;
    long status = hiveFor(root, hive);
    if (status != ERROR_SUCCESS)
        return status;
    // Comes before the look-up, so asking for write access on a protected hive gives
    // ERROR_ACCESS_DENIED even when the key does not exist.
    if (hive->readOnly() && (access & kWriteAccess) != 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(hive->mutex);
    std::int64_t id = 0;
    status = keyAt(*hive, foldedPath(splitPath(path)), ERROR_CANTOPEN, id);
    if (status != ERROR_SUCCESS)
        return status;
    out.m_hive = std::move(hive);
    out.m_id = id;
    out.m_access = access;
    return ERROR_SUCCESS;
}

long Key::create(HKEY root, const QString &path, std::uint32_t access, Key &out)
{
    out.close();
    const QStringList parts = splitPath(path);
    // Checked before hiveFor, which may make folders and a database file; a path over the limits
    // leaves nothing behind.
    long status = checkKeyPath(parts);
    if (status != ERROR_SUCCESS)
        return status;
    std::shared_ptr<Hive> hive;
    status = hiveFor(root, hive);
    if (status != ERROR_SUCCESS)
        return status;
    if (hive->readOnly())
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(hive->mutex);
    std::int64_t id = 0;
    // One transaction for the whole path: either every missing key on the way is made or none is.
    // The id comes out through the capture and is used only after the commit.
    status = hive->writeTransaction([&]() -> long {
        bool inserted = false;
        return createKeyPath(*hive, parts, id, inserted);
    });
    if (status != ERROR_SUCCESS)
        return status;
    out.m_hive = std::move(hive);
    out.m_id = id;
    out.m_access = access;
    return ERROR_SUCCESS;
}

long Key::queryValue(const QString &name, long *type, QByteArray *data, std::uint32_t *size) const
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    long storedType = REG_NONE;
    QByteArray stored;
    const QString folded = foldName(name);
    // Matched by folded name, so asking the size of "Path" and then the data of "PATH" still uses
    // the one read.
    if (data && m_sizedValue && m_sizedValue->name == folded) {
        // The data of the value whose size was just asked: the same read, so both
        // answers belong together even when another program writes in between.
        storedType = m_sizedValue->type;
        stored = m_sizedValue->data;
    } else {
        std::lock_guard lock(m_hive->mutex);
        Use q(m_hive->getValue);
        q.bind(1, m_id);
        q.bind(2, folded.toUtf8());
        const int rc = q.step();
        // No row can mean two things, so the key itself is looked up to tell a missing value from
        // a key deleted since it was opened.
        if (rc == SQLITE_DONE)
            return m_hive->exists(m_id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW)
            return statusFor(rc, ERROR_CANTREAD);
        storedType = static_cast<long>(q.columnInt(0));
        stored = q.columnBlob(1);
    }
    // A kept answer serves one read. Even when the buffer proves too small below, the next call
    // goes to the database again.
    m_sizedValue.reset();
    if (!data)
        m_sizedValue = ValueInfo{folded, storedType, stored};
    if (type)
        *type = storedType;
    const auto storedSize = static_cast<std::uint32_t>(stored.size());
    if (data) {
        // With room for 4 bytes and 10 stored, *size becomes 10, the data stays untouched and the
        // caller can try again. Data asked for without a size always ends here, as its room is
        // unknown.
        if (!size || *size < storedSize) {
            if (size)
                *size = storedSize;
            return ERROR_MORE_DATA;
        }
        *data = stored;
    }
    if (size)
        *size = storedSize;
    return ERROR_SUCCESS;
}

long Key::setValue(const QString &name, long type, const QByteArray &data)
{
    // Dropped before any check, so data read after this write cannot come from a size question
    // asked before it.
    m_sizedValue.reset();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    const int rc = m_hive->putValueRow(m_id, name, type, data);
    if (rc != SQLITE_DONE)
        return statusFor(rc, ERROR_CANTWRITE);
    // Outside an explicit transaction the finished step has already been committed, so other
    // readers that notice the raise will find the new row.
    m_hive->raiseCounter();
    // The insert takes effect only where the key's row exists, so no changed row means that the
    // key is gone.
    if (sqlite3_changes(m_hive->m_db) == 0)
        return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

long Key::deleteValue(const QString &name)
{
    m_sizedValue.reset();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    const int rc = m_hive->deleteValueRow(m_id, name);
    if (rc != SQLITE_DONE)
        return statusFor(rc, ERROR_CANTWRITE);
    m_hive->raiseCounter();
    // A missing value and a deleted key both change no row, and both are reported as
    // ERROR_FILE_NOT_FOUND.
    return sqlite3_changes(m_hive->m_db) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

long Key::replaceValues(const QStringList &deleteNames, const std::vector<ValueInfo> &writes)
{
    m_sizedValue.reset();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    Hive &hive = *m_hive;
    return hive.writeTransaction([&]() -> long {
        // Neither statement below fails for a missing key, they just change nothing; without this
        // check the call would report success with nothing stored.
        if (!hive.exists(m_id))
            return ERROR_KEY_DELETED;
        // A name that is not there is no error; only a failed statement undoes the whole
        // replacement.
        for (const QString &name : deleteNames)
            if (const int rc = hive.deleteValueRow(m_id, name); rc != SQLITE_DONE)
                return statusFor(rc, ERROR_CANTWRITE);
        // Runs after the deletes, so a name in both lists ends up written. Of two writes that
        // differ only in case, the later one decides type and data.
        for (const ValueInfo &v : writes)
            if (const int rc = hive.putValueRow(m_id, v.name, v.type, v.data); rc != SQLITE_DONE)
                return statusFor(rc, ERROR_CANTWRITE);
        return ERROR_SUCCESS;
    });
}

long Key::subKeyNames(QStringList &names) const
{
    names.clear();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_ENUMERATE_SUB_KEYS) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    Use q(m_hive->childKeys);
    q.bind(1, m_id);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        names << q.columnText(0);
    // The loop ends on any code but a row, so the last one tells a complete list from a broken-off
    // one; names read before a failure stay in the list.
    return rc == SQLITE_DONE ? ERROR_SUCCESS : statusFor(rc, ERROR_CANTREAD);
}

long Key::values(std::vector<ValueInfo> &values) const
{
    values.clear();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    Use q(m_hive->keyValues);
    q.bind(1, m_id);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        values.push_back({q.columnText(0), static_cast<long>(q.columnInt(1)), q.columnBlob(2)});
    // A key deleted since it was opened has no value rows and reads as an empty list with
    // ERROR_SUCCESS.
    return rc == SQLITE_DONE ? ERROR_SUCCESS : statusFor(rc, ERROR_CANTREAD);
}

long Key::deleteTree(const QString &subPath)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    // Every bit of KEY_ALL is required, not just one of them.
    if ((m_access & KEY_ALL) != KEY_ALL)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    Hive &hive = *m_hive;
    // The folded path of this key, then of the subkey. A read that fails says why; only
    // a key that is no longer there reads as deleted.
    QString base;
    {
        // The braces end this read before the write transaction starts. In WAL mode a read still
        // open may hold an older snapshot that can no longer turn into a write.
        Use q(hive.keyFold);
        if (const int rc = q.bind(1, m_id); rc != SQLITE_OK)
            return statusFor(rc, ERROR_CANTREAD);
        const int rc = q.step();
        if (rc == SQLITE_DONE)
            return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW)
            return statusFor(rc, ERROR_CANTREAD);
        base = q.columnText(0);
    }
    // The root's folded path is empty and adds no parts. An empty subPath leaves the target at
    // this key itself, which is then deleted with its tree.
    QStringList parts = splitPath(base);
    parts << splitPath(subPath);
    if (parts.isEmpty())
        return ERROR_ACCESS_DENIED; // a hive's root stays
    const QString target = foldedPath(parts);
    // The target is looked up again inside the transaction, since another process may have deleted
    // it after the path was read.
    return hive.writeTransaction([&]() -> long { return deleteKeyTree(hive, target); });
}

// Takes no lock, because transact holds the hive's mutex for the whole callback. It reads on the
// same connection, so it sees the transaction's own uncommitted writes.
long Transaction::queryValue(const QString &path, const QString &name, long *type, QByteArray *data)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    Use q(m_hive->getKeyValue);
    q.bind(1, foldedPath(splitPath(path)).toUtf8());
    q.bind(2, foldName(name).toUtf8());
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return statusFor(rc, ERROR_CANTREAD);
    if (type)
        *type = static_cast<long>(q.columnInt(0));
    if (data)
        *data = q.columnBlob(1);
    return ERROR_SUCCESS;
}

long Transaction::setValue(const QString &path, const QString &name, long type, const QByteArray &data)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    std::int64_t id = 0;
    // The key must exist already; unlike createKey, this makes no missing part of the path.
    if (const long status = keyAt(*m_hive, foldedPath(splitPath(path)), ERROR_CANTWRITE, id); status != ERROR_SUCCESS)
        return status;
    const int rc = m_hive->putValueRow(id, name, type, data);
    if (rc != SQLITE_DONE)
        return statusFor(rc, ERROR_CANTWRITE);
    // Tells transact to raise the change counter once the commit is through.
    m_wrote = true;
    return ERROR_SUCCESS;
}

long Transaction::deleteValue(const QString &path, const QString &name)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    std::int64_t id = 0;
    if (const long status = keyAt(*m_hive, foldedPath(splitPath(path)), ERROR_CANTWRITE, id); status != ERROR_SUCCESS)
        return status;
    const int rc = m_hive->deleteValueRow(id, name);
    if (rc != SQLITE_DONE)
        return statusFor(rc, ERROR_CANTWRITE);
    // Nothing was deleted, so m_wrote stays as earlier calls left it.
    if (sqlite3_changes(m_hive->m_db) == 0)
        return ERROR_FILE_NOT_FOUND;
    m_wrote = true;
    return ERROR_SUCCESS;
}

long Transaction::valueNames(const QString &path, QStringList &names)
{
    names.clear();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    std::int64_t id = 0;
    if (const long status = keyAt(*m_hive, foldedPath(splitPath(path)), ERROR_CANTREAD, id); status != ERROR_SUCCESS)
        return status;
    int rc = SQLITE_OK;
    Use q(m_hive->keyValues);
    q.bind(1, id);
    while ((rc = q.step()) == SQLITE_ROW)
        names << q.columnText(0);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : statusFor(rc, ERROR_CANTREAD);
}

long Transaction::createKey(const QString &path)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    const QStringList parts = splitPath(path);
    const long status = checkKeyPath(parts);
    if (status != ERROR_SUCCESS)
        return status;
    std::int64_t id = 0;
    // m_wrote goes in as the inserted flag: a path that exists already leaves it as it was, a
    // newly made key sets it.
    return createKeyPath(*m_hive, parts, id, m_wrote);
}

long Transaction::deleteTree(const QString &path)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    const QStringList parts = splitPath(path);
    if (parts.isEmpty())
        return ERROR_ACCESS_DENIED; // a hive's root stays
    const long status = deleteKeyTree(*m_hive, foldedPath(parts));
    if (status == ERROR_SUCCESS)
        m_wrote = true;
    return status;
}

long transact(HKEY root, const std::function<long(Transaction &)> &fn)
{
    if (inTransaction)
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<Hive> hive;
    const long status = hiveFor(root, hive);
    if (status != ERROR_SUCCESS)
        return status;
    if (hive->readOnly())
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(hive->mutex);
    // Takes the write lock at the start, so no other writer can change what fn reads before it
    // writes, and the wait for a busy database happens here.
    int rc = sqlite3_exec(hive->m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return statusFor(rc, ERROR_CANTWRITE);
    Transaction t(*hive);
    // Runs on every way out, exceptions included. Declared after the lock, it clears the flag
    // before the mutex is released.
    struct Ending {
        Transaction &t;
        ~Ending()
        {
            t.m_hive = nullptr;
            inTransaction = false;
        }
    } ending{t};
    inTransaction = true;
    long result = ERROR_SUCCESS;
    try {
        result = fn(t);
    } catch (...) {
        sqlite3_exec(hive->m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (result != ERROR_SUCCESS) {
        sqlite3_exec(hive->m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    }
    rc = sqlite3_exec(hive->m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // A failed COMMIT can leave the transaction open, and the next BEGIN on this shared
        // connection would then fail. The status still comes from the COMMIT's own code.
        sqlite3_exec(hive->m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return statusFor(rc, ERROR_CANTWRITE);
    }
    // Raised after the commit only: a reader that saw the new count earlier could file the old
    // value under it.
    if (t.m_wrote)
        hive->raiseCounter();
    return ERROR_SUCCESS;
}

} // namespace pw::reg

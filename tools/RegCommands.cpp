/*
 * Carries out the add, query, delete, import and export commands on registry keys and returns exit
 * codes. Each command checks its operands first, then opens or creates keys through Key, or
 * changes whole hives through transact, and turns a failing status into text on stderr. Query and
 * export share walk(), which hands each key to a visitor that prints it or adds it to a file
 * writer. Import parses the complete file and tries every hive before it writes to one. Questions
 * go through confirm(), and a refusal ends the command with exit code 1.
 */
#include "tools/RegCommands.h"

#include "platform/core/RegistryFolder.h"
#include "tools/RegFile.h"
#include "tools/RegText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pwreg {

using namespace pw::reg;

namespace {

const QString kNotFound = QStringLiteral("The system was unable to find the specified registry key or value.");

// Leaves the text in the stdout buffer; confirm() and fail() flush where the order or the moment
// matters.
void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

// Flushes stdout first, so that the error follows the output already printed when both streams go
// to one terminal. Returns 1 so that callers can write `return fail(...)`.
int fail(const QString &message)
{
    std::fflush(stdout);
    std::fputs(("ERROR: " + message + '\n').toUtf8().constData(), stderr);
    return 1;
}

// A key deleted while it was open reads the same to the user as one that was not there. A status
// without a text of its own is shown as a number.
QString statusText(long status)
{
    switch (status) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_KEY_DELETED:
        return kNotFound;
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("Access is denied.");
    case ERROR_BADDB:
        return QStringLiteral("The registry database is corrupt.");
    case ERROR_INVALID_PARAMETER:
        return QStringLiteral("The parameter is incorrect.");
    case ERROR_CANTOPEN:
        // Where to look: the folder may be missing, not writable or on a full disk.
        return QStringLiteral("The registry folder %1 cannot be opened.").arg(pw::reg::registryFolder());
    default:
        return QStringLiteral("The registry operation failed (status %1).").arg(status);
    }
}

int failStatus(long status)
{
    return fail(statusText(status));
}

int succeeded()
{
    out(QStringLiteral("The operation completed successfully.\n"));
    return 0;
}

// A refusal is no error, so the text goes to stdout, yet exit code 1 lets a script see that
// nothing was completed.
int cancelled()
{
    out(QStringLiteral("The operation was cancelled.\n"));
    return 1;
}

// Asks until the answer is yes or no; no input at all is no.
bool confirm(const QString &question)
{
    // Anything other than a clear answer repeats the question: " YES " is trimmed and lowered to a
    // yes, while "maybe" or an empty line asks again.
    for (;;) {
        out(question + QLatin1Char(' '));
        // The question ends without a line break, so a buffered stdout could hold it back while
        // the program already waits for input.
        std::fflush(stdout);
        std::string line;
        // At the end of input getline fails at each further call; without this exit the loop would
        // ask forever. The line break closes the question's line.
        if (!std::getline(std::cin, line)) {
            out(QStringLiteral("\n"));
            return false;
        }
        const QString answer = QString::fromUtf8(line).trimmed().toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return true;
        if (answer == QLatin1String("n") || answer == QLatin1String("no"))
            return false;
    }
}

// An empty path is the root itself, so its children get no leading backslash: "" and "A" give "A",
// while "A" and "B" give "A\B".
QString childPath(const QString &path, const QString &name)
{
    return path.isEmpty() ? name : path + QLatin1Char('\\') + name;
}

// The key's full name with the letter case of the stored names.
QString storedFullName(const KeyName &key)
{
    QString full = rootLongName(key.root);
    QString path;
    if (key.path.isEmpty())
        return full;
    // Goes down one level at a time: lists the subkeys of the parent and takes the spelling stored
    // there. With "Software" and "Acme" stored, a typed software\acme comes out as Software\Acme
    // after the root's name.
    for (const QString &part : key.path.split(QLatin1Char('\\'))) {
        // The typed spelling remains when the parent cannot be read or lists no matching name, so
        // the function has a result in any case.
        QString stored = part;
        Key parent;
        QStringList names;
        if (Key::open(key.root, path, KEY_READ, parent) == ERROR_SUCCESS
            && parent.subKeyNames(names) == ERROR_SUCCESS) {
            for (const QString &name : names)
                if (sameName(name, part))
                    stored = name;
        }
        full += QLatin1Char('\\') + stored;
        // The path for the next open is built from the typed parts; only the displayed name uses
        // the stored ones.
        path = childPath(path, part);
    }
    return full;
}

// An empty result has two meanings that `status` tells apart: ERROR_FILE_NOT_FOUND when the key
// was read but has no such value, another code when reading its values failed. The recursive query
// depends on this difference.
std::optional<ValueInfo> findValue(const Key &key, const QString &name, long &status)
{
    std::vector<ValueInfo> values;
    status = key.values(values);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    for (ValueInfo &v : values)
        if (sameName(v.name, name))
            return std::move(v);
    status = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
}

QString valueLine(const ValueInfo &v)
{
    return displayName(v.name) + QLatin1Char('\t') + typeName(v.type) + QLatin1Char('\t') + displayData(v.type, v.data)
        + QLatin1Char('\n');
}

// Visits the key and, with recurse, every key below it: parents first, subkeys in name
// order. visit(fullName, key, subKeyNames) returns a status; a subkey deleted meanwhile
// is skipped. The keys still to visit wait on a list, so depth costs no stack.
template <typename Visit> long walk(HKEY root, const QString &path, const QString &fullName, bool recurse, Visit &visit)
{
    // Only names wait here, not open keys: each key is opened when its turn comes and closed at
    // the end of its round.
    struct Pending {
        QString path, fullName;
    };
    std::vector<Pending> pending{{path, fullName}};
    // Marks the starting key, which must exist, whereas a key found missing later is passed over.
    bool first = true;
    while (!pending.empty()) {
        // Moved out before pop_back(), which destroys the element; the pushes further down may
        // also reallocate the vector.
        const Pending next = std::move(pending.back());
        pending.pop_back();
        Key key;
        long status = Key::open(root, next.path, KEY_READ, key);
        QStringList subKeys;
        if (status == ERROR_SUCCESS)
            status = key.subKeyNames(subKeys);
        if (status == ERROR_SUCCESS)
            status = visit(next.fullName, key, subKeys);
        // For the starting key any failure ends the walk. Later, ERROR_FILE_NOT_FOUND from the
        // open, the listing or the visitor just drops that key, and other failures still end the
        // walk. A visitor must therefore not return that status for a reason of its own.
        if (status != ERROR_SUCCESS && (first || status != ERROR_FILE_NOT_FOUND))
            return status;
        first = false;
        // A key that was passed over may have left its list of subkeys incomplete, so nothing
        // below it is queued.
        if (status != ERROR_SUCCESS || !recurse)
            continue;
        // Last pushed, first visited: the subkeys go on in reverse name order.
        for (auto it = subKeys.crbegin(); it != subKeys.crend(); ++it)
            pending.push_back({childPath(next.path, *it), next.fullName + QLatin1Char('\\') + *it});
    }
    return ERROR_SUCCESS;
}

std::optional<KeyName> keyOperand(const Arguments &args)
{
    // value(0) gives an empty string when the operand is absent, where an index would be out of
    // range.
    return parseKeyName(args.operands.value(0));
}

} // namespace

// Name, type and data are checked before the key is created. Without a value name the command
// stops after creating the key. An existing value is replaced only with force or after a yes.
int runAdd(const Arguments &args)
{
    const std::optional<KeyName> name = keyOperand(args);
    if (!name)
        return fail(QStringLiteral("Invalid key name."));
    // Faulty data changes nothing, not even the key.
    const QString typeText = args.type.value_or(QStringLiteral("REG_SZ"));
    // Defaults apply here: no type means REG_SZ and no data means an empty text, which
    // dataFromText still has to accept for the chosen type.
    const std::optional<long> type = typeFromName(typeText);
    if (!type)
        return fail(QStringLiteral("Unsupported type %1.").arg(typeText));
    const std::optional<QByteArray> data = dataFromText(*type, args.data.value_or(QString()));
    if (!data)
        return fail(QStringLiteral("Invalid %1 data \"%2\".").arg(typeName(*type), args.data.value_or(QString())));

    Key key;
    long status = Key::create(name->root, name->path, KEY_ALL, key);
    if (status != ERROR_SUCCESS)
        return failStatus(status);
    if (!args.value)
        return succeeded();

    // The query passes no buffer and serves only to learn whether the value exists; type and size
    // are not used afterwards. With force, neither the query nor the question takes place.
    long oldType = REG_NONE;
    std::uint32_t oldSize = 0;
    if (!args.force && key.queryValue(*args.value, &oldType, nullptr, &oldSize) == ERROR_SUCCESS
        && !confirm(QStringLiteral("Value %1 exists, overwrite(Yes/No)?").arg(displayName(*args.value))))
        return cancelled();
    status = key.setValue(*args.value, *type, *data);
    return status == ERROR_SUCCESS ? succeeded() : failStatus(status);
}

// Works in three ways: one value of one key, one value searched through the whole tree, or a
// listing of keys with their values. The key is opened first, so that a wrong name fails before
// anything is printed.
int runQuery(const Arguments &args)
{
    const std::optional<KeyName> name = keyOperand(args);
    if (!name)
        return fail(QStringLiteral("Invalid key name."));
    Key key;
    long status = Key::open(name->root, name->path, KEY_READ, key);
    if (status != ERROR_SUCCESS)
        return failStatus(status);
    const QString fullName = storedFullName(*name);

    // Without recursion the value's line stands alone, with no key name above it.
    if (args.value && !args.recurse) {
        const std::optional<ValueInfo> v = findValue(key, *args.value, status);
        if (!v)
            return failStatus(status);
        out(valueLine(*v));
        return 0;
    }

    if (args.value) {
        // The value wherever it is in the tree: the key's name, then the value.
        int found = 0;
        // Counts the hits in `found`, because the walk itself succeeds even when no key has the
        // value.
        auto visit = [&](const QString &full, const Key &k, const QStringList &) -> long {
            long s = ERROR_SUCCESS;
            if (const std::optional<ValueInfo> v = findValue(k, *args.value, s)) {
                out(full + QLatin1Char('\n') + valueLine(*v) + QLatin1Char('\n'));
                ++found;
                return ERROR_SUCCESS;
            }
            // A key without the value is normal in a search; only a real read failure may stop the
            // walk.
            return s == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : s;
        };
        status = walk(name->root, name->path, fullName, true, visit);
        // The whole tree was read without a hit, which is reported like a missing value in a
        // single key.
        if (status == ERROR_SUCCESS && found == 0)
            status = ERROR_FILE_NOT_FOUND;
        return status == ERROR_SUCCESS ? 0 : failStatus(status);
    }

    // A block per key: its name, its values, a blank line. Without /s the names of the
    // subkeys follow the block.
    auto visit = [&](const QString &full, const Key &k, const QStringList &subKeys) -> long {
        std::vector<ValueInfo> values;
        const long s = k.values(values);
        if (s != ERROR_SUCCESS)
            return s;
        // The block is collected first and printed in one go, after the values have been read, so
        // a key that fails to read leaves no half block.
        QString text = full + QLatin1Char('\n');
        for (const ValueInfo &v : values)
            text += valueLine(v);
        text += QLatin1Char('\n');
        // In a recursive listing each subkey gets its own block, so naming it here would show it
        // twice.
        if (!args.recurse)
            for (const QString &sub : subKeys)
                text += full + QLatin1Char('\\') + sub + QLatin1Char('\n');
        out(text);
        return ERROR_SUCCESS;
    };
    status = walk(name->root, name->path, fullName, args.recurse, visit);
    return status == ERROR_SUCCESS ? 0 : failStatus(status);
}

// Deletes one value, all values or the whole key, tested in that order, so a value name wins over
// the all-values option. The key is opened before any question, so the user is not asked about a
// key that is missing or cannot be opened with full access.
int runDelete(const Arguments &args)
{
    const std::optional<KeyName> name = keyOperand(args);
    if (!name)
        return fail(QStringLiteral("Invalid key name."));
    Key key;
    long status = Key::open(name->root, name->path, KEY_ALL, key);
    if (status != ERROR_SUCCESS)
        return failStatus(status);
    const QString fullName = storedFullName(*name);

    if (args.value) {
        long type = REG_NONE;
        std::uint32_t size = 0;
        // Makes sure that the value exists before the user is asked to confirm its removal.
        status = key.queryValue(*args.value, &type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return failStatus(status);
        if (!args.force
            && !confirm(QStringLiteral("Delete the registry value %1 (Yes/No)?").arg(displayName(*args.value))))
            return cancelled();
        status = key.deleteValue(*args.value);
        return status == ERROR_SUCCESS ? succeeded() : failStatus(status);
    }

    if (args.allValues) {
        if (!args.force
            && !confirm(QStringLiteral("Delete all values under the registry key %1 (Yes/No)?").arg(fullName)))
            return cancelled();
        std::vector<ValueInfo> values;
        // A failure here needs no return of its own: the loop breaks at once or has nothing to do,
        // and the status is reported below it.
        status = key.values(values);
        for (const ValueInfo &v : values) {
            if (status != ERROR_SUCCESS)
                break;
            // The values go one by one, not in one transaction, so a failure stops the loop with
            // the earlier ones already deleted.
            status = key.deleteValue(v.name);
            if (status == ERROR_FILE_NOT_FOUND) // deleted meanwhile
                status = ERROR_SUCCESS;
        }
        return status == ERROR_SUCCESS ? succeeded() : failStatus(status);
    }

    // Tested only now because the value options above are allowed on a root key.
    if (name->path.isEmpty())
        return fail(QStringLiteral("A root key cannot be deleted."));
    if (!args.force && !confirm(QStringLiteral("Permanently delete the registry key %1 (Yes/No)?").arg(fullName)))
        return cancelled();
    // The tree is deleted from the hive's root with the full path, not through the key opened
    // above.
    Key root;
    status = Key::open(name->root, QString(), KEY_ALL, root);
    if (status == ERROR_SUCCESS)
        status = root.deleteTree(name->path);
    return status == ERROR_SUCCESS ? succeeded() : failStatus(status);
}

// Parses first, tries the hives second, writes last. A file with a syntax error in its last line
// therefore changes nothing, although the lines before it were valid.
int runImport(const Arguments &args)
{
    const QString fileName = args.operands.value(0);
    QByteArray bytes;
    // An empty string means success; anything else is the reason for the failure.
    const QString readError = readRegFile(fileName, bytes);
    if (!readError.isEmpty())
        return fail(QStringLiteral("Cannot read %1: %2").arg(fileName, readError));
    RegFileParser parser;
    if (!parser.parse(bytes))
        return fail(QStringLiteral("%1: %2").arg(fileName, parser.error()));

    // The hives the file changes, in the order it names them.
    std::vector<HKEY> roots;
    for (const RegFileSection &section : parser.sections())
        if (std::find(roots.begin(), roots.end(), section.key.root) == roots.end())
            roots.push_back(section.key.root);
    // Gives an error about a whole hive a place in the file: the first section that names it. The
    // roots come from these same sections, so the 0 is not reached for them.
    auto firstLine = [&](HKEY root) {
        for (const RegFileSection &section : parser.sections())
            if (section.key.root == root)
                return section.line;
        return 0;
    };
    // Every hive must take writes before any is changed: a hive that refuses them (a
    // read-only file, another writer busy beyond the wait) leaves all of them as they were.
    for (HKEY root : roots) {
        // A transaction that changes nothing, run only to see whether the hive can be opened for
        // writing.
        const long status = transact(root, [](Transaction &) { return ERROR_SUCCESS; });
        if (status != ERROR_SUCCESS)
            return fail(QStringLiteral("%1: line %2: %3").arg(fileName).arg(firstLine(root)).arg(statusText(status)));
    }
    // Each hive's part in one transaction: all of it, or none of it.
    for (HKEY root : roots) {
        // Lives outside the lambda and is set before each step, so that after a failure it still
        // names the section or value that was being applied.
        int failedLine = 0;
        const long status = transact(root, [&](Transaction &t) -> long {
            // Sections apply in file order, which counts: [-KEY] followed by [KEY] empties the key
            // and fills it again, while the reverse order leaves it deleted.
            for (const RegFileSection &section : parser.sections()) {
                if (section.key.root != root)
                    continue;
                failedLine = section.line;
                if (section.remove) {
                    const long s = t.deleteTree(section.key.path);
                    if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND) // nothing to delete
                        return s;
                    continue;
                }
                long s = t.createKey(section.key.path);
                if (s != ERROR_SUCCESS)
                    return s;
                for (const RegFileValue &v : section.values) {
                    failedLine = v.line;
                    s = v.remove ? t.deleteValue(section.key.path, v.name)
                                 : t.setValue(section.key.path, v.name, v.type, v.data);
                    // Removing a value that is not there counts as done, so the same file can be
                    // imported twice.
                    if (v.remove && s == ERROR_FILE_NOT_FOUND)
                        s = ERROR_SUCCESS;
                    if (s != ERROR_SUCCESS)
                        return s;
                }
            }
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS)
            return fail(QStringLiteral("%1: line %2: %3").arg(fileName).arg(failedLine).arg(statusText(status)));
    }
    return succeeded();
}

// Opens the key before asking about the file, and walks the whole tree into memory before touching
// it. A missing key or a failing read thus leaves an existing file as it was.
int runExport(const Arguments &args)
{
    const std::optional<KeyName> name = keyOperand(args);
    if (!name)
        return fail(QStringLiteral("Invalid key name."));
    const QString fileName = args.operands.value(1);
    Key key;
    long status = Key::open(name->root, name->path, KEY_READ, key);
    if (status != ERROR_SUCCESS)
        return failStatus(status);
    if (QFileInfo::exists(fileName) && !args.overwriteFile
        && !confirm(QStringLiteral("File %1 exists, overwrite(Yes/No)?").arg(fileName)))
        return cancelled();

    RegFileWriter writer;
    // Values whose text could not be carried over exactly; they are reported only after the file
    // has been written.
    QStringList notText;
    auto visit = [&](const QString &full, const Key &k, const QStringList &) -> long {
        std::vector<ValueInfo> values;
        const long s = k.values(values);
        if (s != ERROR_SUCCESS)
            return s;
        writer.beginKey(full);
        for (const ValueInfo &v : values)
            if (!writer.addValue(v))
                notText << full + QLatin1Char('\\') + displayName(v.name);
        return ERROR_SUCCESS;
    };
    status = walk(name->root, name->path, storedFullName(*name), true, visit);
    if (status != ERROR_SUCCESS)
        return failStatus(status);

    // The settings hold enciphered passwords: a new file is for its owner only, like
    // the hives (an existing file keeps its mode).
    const mode_t oldMask = ::umask(077);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or short
    // write does not damage an existing export.
    QSaveFile file(fileName);
    const bool written
        = file.open(QIODevice::WriteOnly) && file.write(writer.bytes()) == writer.bytes().size() && file.commit();
    ::umask(oldMask);
    if (!written)
        return fail(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    for (const QString &v : notText)
        std::fputs(
            ("WARNING: " + v + " is not UTF-8 text; invalid bytes were replaced.\n").toUtf8().constData(), stderr);
    return succeeded();
}

} // namespace pwreg

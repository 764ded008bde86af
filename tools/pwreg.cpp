// pwreg: the registry command-line tool, with the syntax of reg.exe.
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"
#include "tools/RegCommands.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <set>

using pwreg::Arguments;

namespace {

// Printed after the usage of operations that take a KEY, and once at the end of the general help.
const char kKeyHelp[] = "  KEY       ROOT\\PATH; ROOT is HKCU, HKLM or HKCR (or HKEY_CURRENT_USER,\n"
                        "            HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT), in any letter case\n";

// One row of the command table. It drives the lookup by name, the argument checks and the help.
// The operand count is exact, and the switches must be in lower case because parseArguments lowers
// each word before looking it up.
struct Operation {
    const char *name;
    int (*run)(const Arguments &);
    int operands;
    std::set<QString> switches; // those in kWithArgument are followed by their argument
    const char *usage;
};

// A switch named in a row must also stand in kAllSwitches, and in kWithArgument if a word follows
// it; otherwise parseArguments refuses it or misreads the word after it.
const Operation kOperations[] = {
    {"add", pwreg::runAdd, 1, {"/v", "/ve", "/t", "/d", "/f"},
        "pwreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
        "  Creates KEY and its missing parents, and sets a value when /v or /ve is given.\n"
        "  /v NAME   the value to set; /ve the default (unnamed) value\n"
        "  /t TYPE   REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY\n"
        "  /d DATA   the data: text; REG_DWORD a number, decimal or 0x hex;\n"
        "            REG_BINARY pairs of hex digits; REG_MULTI_SZ texts separated by \\0\n"
        "  /f        overwrite an existing value without asking\n"},
    {"query", pwreg::runQuery, 1, {"/v", "/ve", "/s"},
        "pwreg query KEY [/v NAME | /ve] [/s]\n"
        "  Lists KEY: a line with the key's full name, a line NAME<TAB>TYPE<TAB>DATA per\n"
        "  value, a blank line, then the full names of its subkeys. With /v or /ve prints\n"
        "  only the value's line. REG_DWORD data shows as 0x hex, REG_BINARY as hex digits,\n"
        "  REG_MULTI_SZ as texts joined by \\0; the default value is named (Default).\n"
        "  /v NAME   the value NAME; /ve the default value\n"
        "  /s        every key below KEY too (with /v: the keys holding the value)\n"},
    {"delete", pwreg::runDelete, 1, {"/v", "/ve", "/va", "/f"},
        "pwreg delete KEY [/v NAME | /ve | /va] [/f]\n"
        "  Deletes KEY with all its subkeys and values, or only the values given.\n"
        "  /v NAME   the value NAME; /ve the default value; /va every value of KEY\n"
        "  /f        delete without asking\n"},
    {"import", pwreg::runImport, 1, {},
        "pwreg import FILE\n"
        "  Applies a .reg file (REGEDIT4 or Windows Registry Editor Version 5.00; UTF-8 or\n"
        "  UTF-16LE with byte order mark). A faulty file changes nothing.\n"},
    {"export", pwreg::runExport, 2, {"/y"},
        "pwreg export KEY FILE [/y]\n"
        "  Writes KEY with everything below it to FILE (Windows Registry Editor Version\n"
        "  5.00, UTF-8, CR LF).\n"
        "  /y        overwrite FILE without asking\n"},
};

const std::set<QString> kWithArgument{"/v", "/t", "/d"};
// The union of the switches in all rows. It lets parseArguments tell a switch that belongs to
// another operation from one that does not exist.
const std::set<QString> kAllSwitches{"/v", "/ve", "/t", "/d", "/f", "/s", "/va", "/y"};

// Null when no row matches; letter case does not matter.
const Operation *findOperation(const QString &name)
{
    for (const Operation &op : kOperations)
        if (name.compare(QLatin1String(op.name), Qt::CaseInsensitive) == 0)
            return &op;
    return nullptr;
}

// With a null op it prints the help of all operations, otherwise that of the one given.
void printUsage(std::FILE *stream, const Operation *op)
{
    if (op) {
        std::fputs(op->usage, stream);
        // import takes a FILE and no KEY, so the help on key names is left out.
        if (std::strcmp(op->name, "import") != 0)
            std::fputs(kKeyHelp, stream);
        return;
    }
    std::fputs("pwreg: reads and changes the Postwarden registry (the hives in $POSTWARDEN_REGISTRY,\n"
               "else $XDG_CONFIG_HOME/postwarden/registry).\n\n",
        stream);
    for (const Operation &o : kOperations)
        std::fprintf(stream, "%s\n", o.usage);
    std::fputs(kKeyHelp, stream);
    std::fputs("\n  pwreg OPERATION /? shows the help of one operation.\n"
               "  Exit code: 0 on success, 1 on failure.\n",
        stream);
}

// Returns the exit code 1, so that main can return the call directly. A null op means the
// operation itself was missing or unknown, and the general help follows the message.
int syntaxError(const Operation *op, const QString &what)
{
    std::fputs(("ERROR: Invalid syntax. " + what + "\n\n").toUtf8().constData(), stderr);
    printUsage(stderr, op);
    return 1;
}

enum class Parse { Ok, Help, Error };

// "/?", and the forms a Linux user tries first.
bool bIsHelpSwitch(const QString &word)
{
    return word == QLatin1String("/?") || word == QLatin1String("-h") || word == QLatin1String("--help");
}

// Goes through the words once from left to right, then checks the rules that need the whole line.
// The first fault met ends it with a text in error, and args may by then be partly filled, so it
// is of use only after Parse::Ok. Help is returned as soon as its word is reached, before operands
// are counted, so "pwreg add /?" works without a KEY.
Parse parseArguments(const Operation &op, const QStringList &words, Arguments &args, QString &error)
{
    std::set<QString> seen;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        // Switches are matched in lower case; the word as typed is kept for operands and messages.
        const QString sw = word.toLower();
        if (bIsHelpSwitch(word))
            return Parse::Help;
        // A slash and letters alone is a switch, known or not; anything else is an
        // operand (file names start with a slash too, but hold another one or a dot).
        static const QRegularExpression switchForm(QStringLiteral("^/[a-z]+$"));
        // For example "/q" is refused here, while "/home/a.reg" goes on to become an operand.
        if (!kAllSwitches.contains(sw) && switchForm.match(sw).hasMatch()) {
            error = QStringLiteral("Invalid switch %1.").arg(word);
            return Parse::Error;
        }
        if (!kAllSwitches.contains(sw)) {
            args.operands << word;
            continue;
        }
        // A real switch of some other operation, such as /s given to add.
        if (!op.switches.contains(sw)) {
            error = QStringLiteral("%1 does not apply here.").arg(word);
            return Parse::Error;
        }
        // insert reports false for a switch already present; since sw is lowered, "/V a /v b"
        // counts as a repeat.
        if (!seen.insert(sw).second) {
            error = QStringLiteral("%1 is given twice.").arg(word);
            return Parse::Error;
        }
        QString argument;
        if (kWithArgument.contains(sw)) {
            if (i + 1 >= words.size()) {
                error = QStringLiteral("%1 needs an argument.").arg(word);
                return Parse::Error;
            }
            // The next word is taken whatever it looks like, and the loop then steps past it. So
            // "/d /f" stores the text "/f" and does not set force, and "/v /?" names a value
            // instead of asking for help.
            argument = words[++i];
        }
        if (sw == QLatin1String("/v"))
            args.value = argument;
        else if (sw == QLatin1String("/ve"))
            args.value = QString();
        else if (sw == QLatin1String("/t"))
            args.type = argument;
        else if (sw == QLatin1String("/d"))
            args.data = argument;
        else if (sw == QLatin1String("/va"))
            args.allValues = true;
        else if (sw == QLatin1String("/f"))
            args.force = true;
        else if (sw == QLatin1String("/s"))
            args.recurse = true;
        else if (sw == QLatin1String("/y"))
            args.overwriteFile = true;
    }
    if (args.operands.size() != op.operands) {
        error = args.operands.size() < op.operands ? QStringLiteral("Too few operands.")
                                                   : QStringLiteral("Too many operands.");
        return Parse::Error;
    }
    // Each contains() adds 0 or 1. The test uses seen, not args, because /v and /ve write the same
    // field and the later one would hide the earlier.
    if (seen.contains(QStringLiteral("/v")) + seen.contains(QStringLiteral("/ve"))
            + seen.contains(QStringLiteral("/va"))
        > 1) {
        error = QStringLiteral("/v, /ve and /va exclude each other.");
        return Parse::Error;
    }
    // Without this, "pwreg add KEY /d x" would be accepted although no value is named to take the
    // data.
    if ((args.type || args.data) && !args.value) {
        error = QStringLiteral("/t and /d need /v or /ve.");
        return Parse::Error;
    }
    return Parse::Ok;
}

} // namespace

int main(int argc, char **argv)
{
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);

    if (words.isEmpty())
        return syntaxError(nullptr, QStringLiteral("No operation given."));
    const QString first = words.takeFirst();
    // Only a help word standing alone gives the general help; with more words after it, it is
    // looked up as an operation and fails as unknown.
    if (bIsHelpSwitch(first) && words.isEmpty()) {
        printUsage(stdout, nullptr);
        return 0;
    }
    const Operation *op = findOperation(first);
    if (!op)
        return syntaxError(nullptr, QStringLiteral("Unknown operation %1.").arg(first));

    Arguments args;
    QString error;
    // Requested help goes to standard output with code 0, while a syntax error prints its help to
    // standard error with code 1.
    switch (parseArguments(*op, words, args, error)) {
    case Parse::Help:
        printUsage(stdout, op);
        return 0;
    case Parse::Error:
        return syntaxError(op, error);
    case Parse::Ok:
        break;
    }
    // The operation's result becomes the exit code of the program.
    return op->run(args);
}

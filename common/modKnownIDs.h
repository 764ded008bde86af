// The known-ID list of a profile: the message identifiers the pop-up has listed. A
// check loads it, skips the messages found in it, and afterwards rewrites it with the
// identifiers it met again; the pop-up appends what it listed when it closes.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace modKnownIDs {

// Where the three checkers differ.
struct KnownIDRules {
    bool bLowerCase = false; // items lower-cased on loading, identifiers before the look-up
    bool bSaveWhenNothingLoaded = true; // else the file stays as it is when no item was loaded

    static KnownIDRules popsentry() { return {true, true}; }
    static KnownIDRules cdosentry() { return {false, false}; }
    static KnownIDRules xchgsentry() { return {false, true}; }
};

// The list of one check.
class KnownIDList {
public:
    explicit KnownIDList(KnownIDRules rules) : m_rules(rules) { }

    // Replaces the list with the items of the file; an empty name or a missing file
    // gives an empty list. Raises a pw::RuntimeError when the file cannot be read.
    void vLoadKnownIDs(const QString &strFile);

    // True, and the item marked as met again, when the identifier is listed. Only the
    // first equal item is marked.
    bool vntIsKnownID(const QString &strID);

    // Replaces the file with the marked items, each in double quotes, followed by the
    // items appended to it since the load (read again under its lock). The file is
    // replaced whole or stays as it was; failures are not reported.
    void vSaveKnownIDs(const QString &strFile) const;

    const QStringList &astrKnownIDs() const { return m_astrKnownIDs; }
    const std::vector<bool> &abKnownIDSeen() const { return m_abKnownIDSeen; }

private:
    // The items of the file's content now that were not there at the load.
    QStringList astrAddedSince(const QByteArray &now) const;

    KnownIDRules m_rules;
    QByteArray m_loadedBytes;
    QStringList m_astrKnownIDs;
    std::vector<bool> m_abKnownIDSeen;
    // Each identifier's first place in the list: a look-up per message must not walk
    // a list that may hold tens of thousands.
    QHash<QString, qsizetype> m_firstIndex;
};

// One known-ID line: the identifier in double quotes and CR LF; a quote inside the
// identifier is doubled, so that it reads back whole.
QByteArray strKnownIDLine(const QString &strID);

// Appends the identifiers, in the given order, to the file (created when missing)
// under the write lock. False when the file could not be written; the identifiers
// are then lost. An empty file name writes nothing and gives false.
bool bAppendKnownIDs(const QString &strFile, const QStringList &astrIDs);

} // namespace modKnownIDs

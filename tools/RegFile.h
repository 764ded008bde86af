// .reg files: "REGEDIT4" and "Windows Registry Editor Version 5.00" text.
#pragma once

#include "tools/RegText.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace pwreg {

struct RegFileValue {
    QString name; // "" for the default value (@)
    bool remove = false; // "name"=-
    long type = pw::reg::REG_NONE;
    QByteArray data; // as stored: REG_SZ is UTF-8 text and a NUL
    int line = 0;
};

struct RegFileSection {
    KeyName key;
    bool remove = false; // [-KEY]: the key and everything below it
    std::vector<RegFileValue> values; // always empty for a removal
    int line = 0;
};

// A .reg file is read only when it is a regular file of at most this size: the
// settings of this suite fill a few kilobytes.
inline constexpr qint64 kMaxRegFileSize = 16 * 1024 * 1024;

// Reads the file into out; "" on success, else why it was not read (a device, a pipe
// or a folder, a file larger than the bound, or the system's error).
QString readRegFile(const QString &fileName, QByteArray &out);

// Reads a whole file before anything is applied, so that a faulty file changes nothing.
// Accepts UTF-8 (with or without BOM) and UTF-16LE with BOM, CR LF or LF line ends.
class RegFileParser {
public:
    // False on the first fault; error() then says what and where.
    bool parse(const QByteArray &bytes);

    const std::vector<RegFileSection> &sections() const { return m_sections; }
    QString error() const { return m_error; }

private:
    bool fail(int line, const QString &what);
    bool parseSection(int line, const QString &text);
    bool parseValue(int &index, const QString &text);
    bool parseHexList(int line, const QString &text, QByteArray &out);
    bool joinContinuation(int &index, const QString &first, QString &out);

    QStringList m_lines;
    int m_version = 0; // 4 or 5
    std::vector<RegFileSection> m_sections;
    bool m_skipValues = false; // values after [-KEY] belong to no key
    QString m_error;
};

// Builds a "Windows Registry Editor Version 5.00" file in UTF-8 with CR LF line ends.
class RegFileWriter {
public:
    RegFileWriter();

    void beginKey(const QString &fullName);
    // False when the data is not UTF-8 text although its type says text; it is then
    // written with replacement characters.
    bool addValue(const pw::reg::ValueInfo &value);

    QByteArray bytes() const { return m_out; }

private:
    void addHex(const QString &prefix, const QByteArray &data);

    QByteArray m_out;
};

} // namespace pwreg

// Stand-ins for shared pieces the window needs that are not in the common library
// yet: the language file, the system date-and-time text, the sound output and the
// end signals. Each is the smallest form the window needs; the shared modules
// replace them one by one.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <memory>

class QWidget;

namespace PopupPlatform {

// Name/value pairs of a language file (name = "value" lines); empty when the file
// cannot be read.
QHash<QString, QString> readLanguageFile(const QString &strFile);
// The value of a key, ignoring case; "" when the table has none.
QString strLanguageValue(const QHash<QString, QString> &table, const QString &strKey);

// The system's date-and-time text as the checkers write it, and back.
QString strFormatDateTime(const QDateTime &dt);
// An invalid QDateTime when the text is no date and time.
QDateTime dtParseDateTime(const QString &strText);

// Where beeps and wave files go; tests bind one that counts.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual bool playWaveFile(const QString &path) = 0;
    virtual void beep() = 0;
};
bool playWaveFile(const QString &path);
void beep();
std::unique_ptr<SoundOutput> setSoundOutput(std::unique_ptr<SoundOutput> output);

// SIGTERM, SIGINT and SIGHUP close the window as its close box does.
void vCloseOnEndSignals(QWidget *window);

} // namespace PopupPlatform

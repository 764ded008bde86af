// The open-file dialog of the windowed programs, behind a small interface so that tests
// answer it the way the message boxes are answered.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace pw {

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Whether a dialog can be shown to someone at all (not on a program without display).
    virtual bool canShow() const = 0;
    // Shows the open-file dialog; the chosen file's full name, or "" when cancelled.
    // filter is in the classic form "Description|pattern;pattern|Description|pattern".
    virtual QString openFile(QWidget *parent, const QString &title, const QString &filter) = 0;
};

// The QFileDialog name filters of a classic filter text: each entry keeps its description
// and takes the patterns in Qt's form; "*.*" lists every file, a "Programs" entry also
// lists executable files, patterns match in any letter case. No entry: no filters.
QStringList nameFilters(const QString &classicFilter);

enum class FileChoice {
    Existing, // only a file that is there
    AnyName, // also the name of a file still to be made
};

// QFileDialog; without a display it shows nothing and answers "" (cancelled).
std::unique_ptr<FilePicker> makeQtFilePicker(FileChoice choice = FileChoice::Existing);

} // namespace pw

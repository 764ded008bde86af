// The file-open dialog of setupdesk behind a small interface, so tests can answer it
// the way the message boxes are answered.
#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace setupdesk {

namespace ConfigDialogs {

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Shows a file-open dialog for an existing file; "" when cancelled. strMask is the
    // classic filter text ("Programs |*.exe;*.com|All files (*.*)|*.*").
    virtual QString openFile(QWidget *parent, const QString &strTitle, const QString &strMask) = 0;
};

// The QFileDialog form.
class QtFilePicker : public FilePicker {
public:
    QString openFile(QWidget *parent, const QString &strTitle, const QString &strMask) override;
};

// The QFileDialog name filters of a classic filter text: "*.*" lists every file, a
// "Programs" entry also lists executable files, patterns match in any letter case.
QStringList nameFilters(const QString &strMask);

// The program-wide picker (QtFilePicker until another is bound); returns the one bound before.
std::unique_ptr<FilePicker> setFilePicker(std::unique_ptr<FilePicker> picker);
FilePicker &filePicker();

} // namespace ConfigDialogs

} // namespace setupdesk

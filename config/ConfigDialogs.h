// The file-open dialog and the help opener of setupdesk behind small interfaces, so
// tests can answer them the way the message boxes are answered.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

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

// Opens a help file at a help id.
using HelpOpener = std::function<void(const QString &strHelpFile, int iHelpId)>;
// Binds the opener (null: the desktop's); returns the one bound before.
HelpOpener setHelpOpener(HelpOpener opener);
void openHelp(const QString &strHelpFile, int iHelpId);

// The file that help opens: the .chm itself when it exists, else the page of the same
// base name with ".html" beside it; the help id becomes the fragment "#<id>".
QString helpUrl(const QString &strHelpFile, int iHelpId);

} // namespace ConfigDialogs

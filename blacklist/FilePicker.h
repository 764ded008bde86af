// The open-file dialog of the editor, behind a small interface so that tests answer it.
#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace shunbook {

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Whether a dialog can be shown to someone at all (not on a program without display).
    virtual bool canShow() const = 0;
    // Shows the open-file dialog; the chosen file's full name, or "" when cancelled.
    // filter is in the classic form "Description|pattern|Description|pattern".
    virtual QString getOpenFileName(QWidget *parent, const QString &title, const QString &filter) = 0;
};

// The filter in Qt's form: "Description (pattern)" entries separated by ";;".
QString qtFileFilter(const QString &classicFilter);

// QFileDialog; it shows nothing without a display.
std::unique_ptr<FilePicker> makeQtFilePicker();

} // namespace shunbook

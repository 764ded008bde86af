#include "FilePicker.h"

#include "widgets/QtMessageBox.h"

#include <QFileDialog>
#include <QStringList>

namespace pw {

namespace {

class QtFilePicker : public FilePicker {
public:
    bool canShow() const override { return !isHeadless(); }

    QString getOpenFileName(QWidget *parent, const QString &title, const QString &filter) override
    {
        if (!canShow())
            return {};
        // The dialog's read-only check box is never offered: files must exist or be new.
        return QFileDialog::getOpenFileName(parent, title, QString(), qtFileFilter(filter));
    }
};

} // namespace

QString qtFileFilter(const QString &classicFilter)
{
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses: add them unless the
        // description already ends with exactly these.
        if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            entries << description;
        else
            entries << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    if (entries.isEmpty())
        return classicFilter;
    return entries.join(QStringLiteral(";;"));
}

std::unique_ptr<FilePicker> makeQtFilePicker()
{
    return std::make_unique<QtFilePicker>();
}

} // namespace pw

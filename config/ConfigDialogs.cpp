#include "config/ConfigDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace setupdesk {

namespace ConfigDialogs {

namespace {

std::unique_ptr<FilePicker> &pickerSlot()
{
    static std::unique_ptr<FilePicker> picker = std::make_unique<QtFilePicker>();
    return picker;
}

// "*.wav" also as "*.WAV" and every other mix: name filters compare case-sensitively.
QString anyCase(const QString &pattern)
{
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

} // namespace

QStringList nameFilters(const QString &strMask)
{
    const QStringList parts = strMask.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QStringList patterns;
        for (const QString &p : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            if (pattern == QLatin1String("*.*"))
                patterns << QStringLiteral("*");
            else
                patterns << anyCase(pattern);
        }
        // Linux programs have no extension: a programs entry also lists the files
        // without one (every file, as a name filter cannot ask for the execute bit).
        if (description.startsWith(QLatin1String("Programs"), Qt::CaseInsensitive))
            patterns << QStringLiteral("*");
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QString QtFilePicker::openFile(QWidget *parent, const QString &strTitle, const QString &strMask)
{
    QFileDialog dialog(parent, strTitle);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilters(nameFilters(strMask));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::unique_ptr<FilePicker> setFilePicker(std::unique_ptr<FilePicker> picker)
{
    if (!picker)
        picker = std::make_unique<QtFilePicker>();
    std::swap(picker, pickerSlot());
    return picker;
}

FilePicker &filePicker()
{
    return *pickerSlot();
}

} // namespace ConfigDialogs

} // namespace setupdesk

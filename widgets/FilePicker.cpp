#include "widgets/FilePicker.h"

#include "widgets/QtMessageBox.h"

#include <QFileDialog>

namespace pw {

namespace {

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

class QtFilePicker : public FilePicker {
public:
    explicit QtFilePicker(FileChoice choice) : m_choice(choice) { }

    bool canShow() const override { return !isHeadless(); }

    QString openFile(QWidget *parent, const QString &title, const QString &filter) override
    {
        if (!canShow())
            return {};
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(m_choice == FileChoice::Existing ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
        // The list shows each description as the language file words it, not our patterns.
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setNameFilters(nameFilters(filter));
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles().value(0);
    }

private:
    FileChoice m_choice;
};

} // namespace

QStringList nameFilters(const QString &classicFilter)
{
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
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

std::unique_ptr<FilePicker> makeQtFilePicker(FileChoice choice)
{
    return std::make_unique<QtFilePicker>(choice);
}

} // namespace pw

#include "blacklist/FilePicker.h"

#include "widgets/QtMessageBox.h"

#include <QFileDialog>
#include <QStringList>

namespace shunbook {

namespace {

class QtFilePicker : public FilePicker {
public:
    bool canShow() const override { return !pw::isHeadless(); }

    QString getOpenFileName(QWidget *parent, const QString &title, const QString &filter) override
    {
        if (!canShow())
            return {};
        // An open dialog that also takes the name of a file still to be made: the
        // editor creates the shared list when it takes its lock.
        QFileDialog dialog(parent, title, QString(), qtFileFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles().value(0);
    }
};

} // namespace

QString qtFileFilter(const QString &classicFilter)
{
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString classic = parts[i + 1].trimmed();
        // "*.*" means every file, also one without a dot in its name.
        QStringList patterns = classic.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns)
            if (p.trimmed() == QLatin1String("*.*"))
                p = QStringLiteral("*");
        // Qt reads the patterns from the last parentheses: the classic ones in the
        // description give way to ours.
        const QString shown = QLatin1Char('(') + classic + QLatin1Char(')');
        if (description.endsWith(shown))
            description = description.chopped(shown.size()).trimmed();
        entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (entries.isEmpty())
        return classicFilter;
    return entries.join(QStringLiteral(";;"));
}

std::unique_ptr<FilePicker> makeQtFilePicker()
{
    return std::make_unique<QtFilePicker>();
}

} // namespace shunbook

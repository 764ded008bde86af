// Started by test_file_picker on a private X server: shows the shared open-file dialog
// (argv: "existing" or "any", the folder, the file name to type, the classic filter) and
// answers it as a user would, printing what the dialog offered:
//   "types: A|B"     the file types the dialog lists
//   "listed: a b"    the files it lists in the folder under the first type
//   "refused"        it would not take the typed name (its Open button was off, or it said
//                    so in a box, closed here)
//   "chose: NAME"    what the picker gave back ("" when nothing was taken)
// then "done".
#include "widgets/FilePicker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Steps through the dialog from a timer, so that it runs in the dialog's own event loop
// and in that of the box the dialog may show.
class User : public QObject {
public:
    User(QString folder, QString name) : m_folder(std::move(folder)), m_name(std::move(name))
    {
        connect(&m_timer, &QTimer::timeout, this, &User::step);
        m_timer.start(20);
    }

private:
    void step()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            say(QStringLiteral("refused"));
            box->done(QMessageBox::Ok);
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        if (m_dialog != dialog) {
            m_dialog = dialog;
            m_loaded = false;
            m_answered = false;
            QStringList types;
            const auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; combo && i < combo->count(); ++i)
                types << combo->itemText(i);
            say(QStringLiteral("types: ") + types.join(QLatin1Char('|')));
            auto *model = dialog->findChild<QFileSystemModel *>();
            if (!model) {
                say(QStringLiteral("no file list"));
                dialog->reject();
                return;
            }
            connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
                if (QFileInfo(path) == QFileInfo(m_folder))
                    m_loaded = true;
            });
            dialog->setDirectory(m_folder);
            return;
        }
        if (!m_loaded)
            return;
        if (!m_answered) {
            m_answered = true;
            const auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
            QStringList listed;
            for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            listed.sort();
            say(QStringLiteral("listed: ") + listed.join(QLatin1Char(' ')));
            // Typed into the name box, as a user does.
            auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (nameBox)
                nameBox->setText(m_name);
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (open && open->isEnabled()) {
                open->click();
            } else {
                say(QStringLiteral("refused"));
                dialog->reject();
            }
            return;
        }
        // Still open after the answer: the name was not taken.
        dialog->reject();
    }

    QTimer m_timer;
    QString m_folder;
    QString m_name;
    QFileDialog *m_dialog = nullptr;
    bool m_loaded = false;
    bool m_answered = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const QString choice = QString::fromLocal8Bit(argv[1]);
    auto picker
        = pw::makeQtFilePicker(choice == QLatin1String("any") ? pw::FileChoice::AnyName : pw::FileChoice::Existing);
    if (!picker->canShow()) {
        say(QStringLiteral("no display"));
        return 3;
    }
    User user(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const QString chosen = picker->openFile(nullptr, QStringLiteral("Pick"), QString::fromLocal8Bit(argv[4]));
    say(QStringLiteral("chose: ") + chosen);
    say(QStringLiteral("done"));
    return 0;
}

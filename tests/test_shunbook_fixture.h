// What the black-list editor's tests share: a throwaway registry, a folder for shared
// files, recorded message boxes, a file picker that answers from a script (no dialog
// can be shown offscreen), and the window itself, real widgets on the offscreen platform.
#pragma once

#include "blacklist/BlackListView.h"
#include "blacklist/frmBlackList.h"
#include "blacklist/frmEditItem.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace shunbook_test {

using namespace shunbook;
using namespace testing_support;
using namespace modRegistryAccess;

// The eight banner lines the editor writes with its English texts, CR LF ended.
inline const QByteArray kBanner = "'------------------------------------------------------------------------------'\r\n"
                                  "' Shared 'BlackList' file for Postwarden: Amber Tide!                          '\r\n"
                                  "'------------------------------------------------------------------------------'\r\n"
                                  "' Copyright (c) 2001-2026 Kestrelby, the makers of Postwarden                  '\r\n"
                                  "' E-Mail: support@kestrelby.example                                            '\r\n"
                                  "' Internet site: https://kestrelby.example/postwarden/                         '\r\n"
                                  "'------------------------------------------------------------------------------'\r\n"
                                  "\r\n";

// Answers the open-file dialog from a script: each call takes the next answer ("" is a
// cancelled dialog), and "" when the script is used up.
class ScriptedPicker : public pw::FilePicker {
public:
    struct Script {
        QStringList answers;
        int calls = 0;
        QString lastTitle, lastFilter;
    };
    explicit ScriptedPicker(std::shared_ptr<Script> script) : m_script(std::move(script)) { }
    bool canShow() const override { return true; }
    QString openFile(QWidget *, const QString &title, const QString &filter) override
    {
        ++m_script->calls;
        m_script->lastTitle = title;
        m_script->lastFilter = filter;
        return m_script->answers.isEmpty() ? QString() : m_script->answers.takeFirst();
    }

private:
    std::shared_ptr<Script> m_script;
};

class ShunbookFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        // A window left open is closed here, so no lock outlives its test.
        if (window && window->isVisible())
            window->close();
        window.reset();
    }

    static void setProduct(const char *name, const QString &value)
    {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, name, value, REG_SZ);
    }
    static void setBlackListValue(const QString &name, const QString &value)
    {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, name, value, REG_SZ);
    }
    static QString product(const char *name)
    {
        const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, name);
        return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
    }
    static QString blackListValue(const QString &name)
    {
        const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, name);
        return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
    }
    // The local list as the registry holds it: "address|keywords" per record 1..count.
    static QStringList localRecords()
    {
        QStringList out;
        const int n = blackListValue(QStringLiteral("RecordsCount")).toInt();
        for (int k = 1; k <= n; ++k)
            out << blackListValue(QStringLiteral("EMail%1").arg(k)) + QLatin1Char('|')
                    + blackListValue(QStringLiteral("Subject%1").arg(k));
        return out;
    }
    static void setLocalRecords(const QList<QPair<QString, QString>> &records)
    {
        setBlackListValue(QStringLiteral("RecordsCount"), QString::number(records.size()));
        for (int k = 1; k <= records.size(); ++k) {
            setBlackListValue(QStringLiteral("EMail%1").arg(k), records[k - 1].first);
            setBlackListValue(QStringLiteral("Subject%1").arg(k), records[k - 1].second);
        }
        // No record of an earlier list stays behind the new ones: the editor would show it.
        for (int k = static_cast<int>(records.size()) + 1; k <= records.size() + 100; ++k) {
            vRegDeleteValue(HKEY_CURRENT_USER, Settings::strBlackListKey, QStringLiteral("EMail%1").arg(k));
            vRegDeleteValue(HKEY_CURRENT_USER, Settings::strBlackListKey, QStringLiteral("Subject%1").arg(k));
        }
    }
    // Black lists on, the shared list on, with this file.
    void useSharedFile(const QString &path)
    {
        setProduct(Settings::UseBlackList, QStringLiteral("1"));
        setProduct(Settings::UseSharedList, QStringLiteral("1"));
        setProduct(Settings::SharedFile, path);
    }
    QString sharedPath(const QString &name = QStringLiteral("shared.lst")) const { return dir.filePath(name); }

    frmBlackList &openWindow()
    {
        window = std::make_unique<frmBlackList>(std::make_unique<ScriptedPicker>(picker));
        window->Form_Load();
        return *window;
    }
    template <typename T = QWidget> T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    BlackListView *list(int i) const { return window->lvList(i); }
    static QStringList rows(const BlackListView *list)
    {
        QStringList out;
        for (int r = 0; r < list->count(); ++r)
            out << list->address(r) + QLatin1Char('|') + list->keywords(r);
        return out;
    }
    static void select(BlackListView *list, int row) { list->setCurrentItem(list->topLevelItem(row)); }

    // Runs the command that opens the record dialog; inside it, fill() gets the dialog.
    // A dialog still open after 5 s is closed, so a fault cannot hang the test.
    static bool withDialog(const std::function<void()> &command, const std::function<void(frmEditItem *)> &fill)
    {
        bool seen = false;
        // Timers of this call only: a command that opens no dialog leaves nothing behind.
        QTimer probe;
        probe.setSingleShot(true);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<frmEditItem *>(QApplication::activeModalWidget())) {
                seen = true;
                fill(d);
            }
        });
        probe.start(0);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        guard.start(5000);
        command();
        return seen;
    }
    static void typeAndEnter(frmEditItem *d, const QString &email, const QString &subject)
    {
        d->findChild<QLineEdit *>(QStringLiteral("txtEMail"))->setText(email);
        d->findChild<QLineEdit *>(QStringLiteral("txtSubject"))->setText(subject);
        d->findChild<QPushButton *>(QStringLiteral("keyAdd"))->click();
    }

    TempRegistry registry;
    QTemporaryDir dir;
    RecordedBoxes boxes;
    std::shared_ptr<ScriptedPicker::Script> picker = std::make_shared<ScriptedPicker::Script>();
    std::unique_ptr<frmBlackList> window;
};

} // namespace shunbook_test

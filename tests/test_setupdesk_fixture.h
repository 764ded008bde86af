// Shared pieces of setupdesk's tests: a throwaway registry with the installation
// values, a HomeDir and a temporary folder of their own, recorded message boxes, and
// the configuration window driven as a user drives it.
#pragma once

#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "config/ConfigDialogs.h"
#include "config/ConfigMessages.h"
#include "config/frmConfigWin.h"
#include "config/frmMain.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>

namespace setupdesk_test {

using namespace setupdesk;
using namespace modRegistryAccess;

// The answers of the file dialog, in order; "" is a cancelled dialog.
class ScriptedFilePicker : public pw::FilePicker {
public:
    // One request as it reached the picker. The parent widget passed with it is dropped.
    struct Call {
        QString title;
        QString mask;
    };
    // The call list is held by reference, so a test can still read it after handing the picker
    // over; the list must outlive the picker. The answers are the picker's own copy.
    ScriptedFilePicker(std::vector<Call> &calls, std::vector<QString> answers)
        : m_calls(calls), m_answers(std::move(answers))
    {
    }
    bool canShow() const override { return true; }
    QString openFile(QWidget *, const QString &title, const QString &mask) override
    {
        // Recorded before the answers are looked at, so a request beyond the end of the script
        // still shows up in the list.
        m_calls.push_back({title, mask});
        // A used-up script acts like a cancelled dialog: with the answers {"a.wav"}, the first
        // request gives "a.wav" and later ones give an empty string.
        if (m_answers.empty())
            return {};
        QString a = m_answers.front();
        m_answers.erase(m_answers.begin());
        return a;
    }

private:
    std::vector<Call> &m_calls;
    std::vector<QString> m_answers;
};

// Stands in for the profile wizard, which is built apart from this window: the
// pickers write into these fields when they are opened from it.
class WizardFields : public QWidget, public PickerTarget {
public:
    QWidget *targetWindow() override { return this; }
    QLineEdit *txtUserName() override { return &user; }
    QLineEdit *txtExFolder() override { return &folder; }
    // Takes the folder's key alone; its visible name arrives separately through txtExFolder().
    void setExFolderID(const QString &id) override { folderId = id; }
    QLineEdit user, folder;
    QString folderId;
};

// Derived fixtures must call this SetUp before they store values and this TearDown after their own
// cleaning. Tests fill the registry first and call open() afterwards, because the control helpers
// look inside the window that open() makes.
class SetupdeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && temp.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        // Kept beside the old value because putting back an empty value would leave TMPDIR set
        // where it was not set before.
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        // Both folders were made when the fixture was constructed, so they lie outside this one;
        // what is created from here on through TMPDIR lands in temp.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
        setMachine(Settings::HomeDir, homeDir());
        // The digit is the profile's EServType: storeProfile's default "3" is the POP3 mode, "0"
        // is Exchange through CDO.
        setMachine("WorkMode0", QStringLiteral("Exchange (CDO)"));
        setMachine("WorkMode1", QStringLiteral("Exchange (local, simple MAPI)"));
        setMachine("WorkMode2", QStringLiteral("Exchange (remote, simple MAPI)"));
        setMachine("WorkMode3", QStringLiteral("Internet mail (POP3)"));
        // The message texts and the wizard flag are static and outlive a test, so both start from
        // a known state here.
        ConfigMessages::vLoadDefaultMessages();
        frmMain::iCalledFromWizard = 0;
    }
    void TearDown() override
    {
        // The window goes first, while the test's registry, recorded boxes and TMPDIR are still in
        // place for whatever its destruction does.
        window.reset();
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
    }

    // QTemporaryDir gives its path without a closing slash; it is added so that a file name can be
    // appended directly.
    QString homeDir() const { return home.path() + QLatin1Char('/'); }

    // Relies on the product key that SetUp created and does not create it itself.
    static void setMachine(const char *name, const QString &value)
    {
        vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, QString::fromLatin1(name), value, REG_SZ);
    }
    static void setUser(const char *name, const QString &value)
    {
        // Created on every call, so setUser and setProfile can come in any order. The value itself
        // goes to the product key, not to this one.
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name), value, REG_SZ);
    }
    static void setProfile(const char *name, int n, const QString &value)
    {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
        // The profiles share one key; the index becomes part of the value's name.
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(name, n), value, REG_SZ);
    }
    static QString user(const char *name)
    {
        return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name)).toText();
    }
    static bool userExists(const char *name)
    {
        // Asks the returned value itself and not its text, so a test need not judge a value's
        // presence by its text.
        return !vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name)).isEmpty();
    }
    static QString profile(const char *name, int n) { return vntProfileValue(name, n).toText(); }
    static bool profileExists(const char *name, int n) { return !vntProfileValue(name, n).isEmpty(); }

    // A profile as the window itself stores one (every value present).
    static void storeProfile(int n, const QString &name, std::map<std::string, QString> changes = {})
    {
        // The ID is the index plus 10, so profile 0 has ID 10 and a mix-up of the two shows.
        // ConfNumber is not touched: the caller sets it to the number of profiles.
        std::map<std::string, QString> values = {{"ProfileID", QString::number(n + 10)}, {"ConfName", name},
            {"EServType", "3"}, {"UserName", "user" + QString::number(n)}, {"UserPassword", ""},
            {"INetServer", "pop.example.org"}, {"INetPort", "110"}, {"ExFolder", "Inbox"}, {"ExFolderID", ""},
            {"CheckMode", "0"}, {"EClient", "/usr/bin/thunderbird"}, {"WhTime", "300"}, {"Alarm", "1"},
            {"SoundOptionA", "-1"}, {"SoundOptionB", "0"}, {"WavName", "/tmp/x.wav"}, {"RASDependent", "0"},
            {"PopupWin", "0"}, {"RunEClient", "0"}, {"WaitEClient", "1"}, {"ProfileEnabled", "-1"}};
        // Replaces a default or adds a further value: {"EServType", "0"} turns the POP3 profile
        // into an Exchange one and leaves the rest.
        for (const auto &[k, v] : changes)
            values[k] = v;
        for (const auto &[k, v] : values)
            setProfile(k.c_str(), n, v);
    }

    frmConfigWin &open()
    {
        // On a second call the new window is constructed before the old one is deleted, and
        // references to the old one end there. The window is loaded but not shown.
        window = std::make_unique<frmConfigWin>();
        window->Form_Load();
        return *window;
    }

    template <typename T = QWidget> T *ctl(const char *name) const
    {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        // Marks the test as failed but does not stop it; the caller still gets a null pointer. A
        // control of another type than T counts as missing too.
        if (!w)
            ADD_FAILURE() << "no control " << name;
        return w;
    }
    QLineEdit *txt(const char *name) const { return ctl<QLineEdit>(name); }
    QCheckBox *cb(const char *name) const { return ctl<QCheckBox>(name); }
    QRadioButton *ob(int i) const
    {
        // The index is part of the object name, brackets included. Any i other than 0 gives the
        // second button.
        return i == 0 ? ctl<QRadioButton>("obSoundOption(0)") : ctl<QRadioButton>("obSoundOption(1)");
    }
    QComboBox *combo(const char *name) const { return ctl<QComboBox>(name); }
    QStringList listEntries() const
    {
        QStringList out;
        for (int i = 0; i < combo("cbConfNum")->count(); ++i)
            out << combo("cbConfNum")->itemText(i);
        return out;
    }

    // Declared before the window, so it is built earlier and destroyed later.
    testing_support::TempRegistry registry;
    QTemporaryDir home;
    QTemporaryDir temp;
    testing_support::RecordedBoxes boxes;
    std::unique_ptr<frmConfigWin> window;

private:
    QByteArray m_oldTmp;
    bool m_hadTmp = false;
};

} // namespace setupdesk_test

// Shared pieces of the profile wizard's tests: a throwaway registry with the
// installation values, a temporary folder for the store files, recorded boxes, and the
// configuration window with its wizard driven as a user drives them.
#pragma once

#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "config/ConfigMessages.h"
#include "config/frmConfigWin.h"
#include "config/frmMain.h"
#include "config/frmProfileWizard.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace wizard_test {

using namespace modRegistryAccess;

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && temp.isValid());
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
        setMachine(Settings::HomeDir, home.path() + QStringLiteral("/"));
        setMachine("WorkMode0", QStringLiteral("Exchange (CDO)"));
        setMachine("WorkMode1", QStringLiteral("Exchange (local, simple MAPI)"));
        setMachine("WorkMode2", QStringLiteral("Exchange (remote, simple MAPI)"));
        setMachine("WorkMode3", QStringLiteral("Internet mail (POP3)"));
        ConfigMessages::vLoadDefaultMessages();
        frmMain::iCalledFromWizard = 0;
        window = std::make_unique<frmConfigWin>();
        wizard = frmProfileWizard::plugInto(*window);
    }

    void TearDown() override
    {
        wizard.reset();
        window.reset();
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
    }

    static void setMachine(const char *name, const QString &value)
    {
        vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, QString::fromLatin1(name), value, REG_SZ);
    }
    static void setUser(const char *name, const QString &value)
    {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name), value, REG_SZ);
    }
    // A stored value, or "<missing>".
    static QString user(const char *name)
    {
        const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name));
        return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
    }
    static QString profile(const char *name, int n)
    {
        const RegValue v = vntProfileValue(name, n);
        return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
    }
    // The default mail profile the wizard's page 2 offers.
    static void setDefaultMailProfile(const QString &name)
    {
        const QString key = Settings::strMailProfilesNTKey;
        QString path;
        for (const QString &part : key.split(QLatin1Char('\\'))) {
            path += (path.isEmpty() ? QString() : QStringLiteral("\\")) + part;
            vRegCreateKey(HKEY_CURRENT_USER, path);
        }
        vRegSetKeyValue(HKEY_CURRENT_USER, key, Settings::DefaultProfile, name, REG_SZ);
    }

    // Opens the window; with no profile it asks at once, and the recorded box's
    // default answer, Yes, opens the wizard.
    void openWindow() { window->Form_Load(); }
    // "Yes" to the new-profile question of a window that has profiles.
    void askForWizard() { window->keyNewConf_Click(); }

    template <typename W = QWidget> W *ctl(const char *name) const
    {
        W *w = wizard->findChild<W *>(QString::fromLatin1(name));
        if (!w)
            ADD_FAILURE() << "no control " << name;
        return w;
    }
    QLineEdit *txt(const char *name) const { return ctl<QLineEdit>(name); }
    QPushButton *button(const char *name) const { return ctl<QPushButton>(name); }
    QCheckBox *check(const char *name) const { return ctl<QCheckBox>(name); }
    QRadioButton *option(const char *name) const { return ctl<QRadioButton>(name); }
    QComboBox *combo(const char *name) const { return ctl<QComboBox>(name); }

    int page() const { return wizard->iCurrentScreen(); }
    void next() { button("Command2")->click(); }
    void previous() { button("Command1")->click(); }

    // Goes on with "Next >" until the page is reached (at most 12 steps).
    void nextUntil(int target)
    {
        for (int i = 0; i < 12 && page() != target; ++i)
            next();
        ASSERT_EQ(page(), target);
    }

    // The row of a server type: page 1's choice, page 2's profile or page 3's account
    // and page 11's server, and page 6's indication mode; stops on page 7.
    void driveToFrequency(int serverType, int checkMode, const QString &account = QStringLiteral("jdoe"),
        const QString &password = QStringLiteral("secret"), const QString &server = QStringLiteral("pop.example.org"))
    {
        ASSERT_EQ(page(), 0);
        next();
        combo("cbEServType")->setCurrentIndex(serverType);
        next();
        if (serverType == 3) {
            ASSERT_EQ(page(), 3);
            txt("txtUserName")->setText(account);
            txt("txtPassword")->setText(password);
            next();
            ASSERT_EQ(page(), 11);
            txt("txtUserName")->setText(server);
        }
        nextUntil(6);
        combo("cbComboBox1")->setCurrentIndex(checkMode);
        next();
        ASSERT_EQ(page(), 7);
    }

    QTemporaryDir home;
    QTemporaryDir temp;
    testing_support::TempRegistry registry;
    testing_support::RecordedBoxes boxes;
    std::unique_ptr<frmConfigWin> window;
    std::unique_ptr<frmProfileWizard> wizard;

private:
    bool m_hadTmp = false;
    QByteArray m_oldTmp;
};

} // namespace wizard_test

// Shared pieces of the profile wizard's tests: the configuration window's fixture with
// the wizard plugged into the window, driven as a user drives them.
#pragma once

#include "config/frmProfileWizard.h"
#include "test_setupdesk_fixture.h"

#include <vector>

namespace wizard_test {

using namespace setupdesk;
using namespace modRegistryAccess;

class WizardTest : public setupdesk_test::SetupdeskTest {
protected:
    void SetUp() override
    {
        SetupdeskTest::SetUp();
        window = std::make_unique<frmConfigWin>();
        wizard = frmProfileWizard::plugInto(*window);
    }

    void TearDown() override
    {
        wizard.reset();
        SetupdeskTest::TearDown();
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

    // The window's list entries and controls.
    QStringList listEntries() const
    {
        QStringList out;
        for (int i = 0; i < window->cbConfNum()->count(); ++i)
            out << window->cbConfNum()->itemText(i);
        return out;
    }
    template <typename W> W *windowCtl(const char *name) const { return SetupdeskTest::ctl<W>(name); }

    // The wizard's controls.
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

    std::unique_ptr<frmProfileWizard> wizard;
};

} // namespace wizard_test

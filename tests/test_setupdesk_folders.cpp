// The folder picker over real Maildir++ stores of a mail profile: the tree, its keys,
// the choice handed to the caller, its refusals, sizes and the waiting window.
#include "test_setupdesk_fixture.h"

#include "config/frmExchangeConnect.h"
#include "config/frmMSExFolderSelect.h"
#include "platform/mailstore/MailStoreCdo.h"
#include "platform/mailstore/MailStoreProfiles.h"
#include "support/MaildirBuilder.h"

#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

using namespace setupdesk;
using namespace setupdesk_test;
using testing_support::MaildirBuilder;

namespace {

// Adds a mail profile "Work" with two Maildir stores and opens the window on an Exchange profile
// whose user name is that mail profile's name. The tests then load a picker directly or press the
// window's folder button.
class SetupdeskFolders : public SetupdeskTest {
protected:
    void SetUp() override
    {
        SetupdeskTest::SetUp();
        ASSERT_TRUE(mail.isValid());
        MaildirBuilder first(mail.path() + "/work");
        // Added before .Projects, although the tree is expected to show Projects first: the
        // expected order is not the order of creation.
        first.addFolder(".Sent");
        first.addFolder(".Projects");
        // In Maildir++ a dot separates the levels, so this is the folder Alpha below Projects.
        first.addFolder(".Projects.Alpha");
        first.addFolder(".Projects.Beta");
        MaildirBuilder second(mail.path() + "/archive");
        second.addFolder(".2025");
        testing_support::registerMailProfile(
            "Work", {mail.path() + "/work", mail.path() + "/archive"}, {"Mailbox", "Old mail"});
        // The ids derive from the stores' paths, which lie in a temporary folder and change from
        // run to run. Expected node keys are therefore built from them and not written out.
        firstStore = pw::mailstore::storeIdForRoot(mail.path() + "/work");
        secondStore = pw::mailstore::storeIdForRoot(mail.path() + "/archive");
        // The count and the profile must be stored before open(), whose Form_Load fills the
        // window's fields from them.
        setUser("ConfNumber", "1");
        storeProfile(0, "Exchange", {{"EServType", "0"}, {"UserName", "Work"}});
        open();
    }
    void TearDown() override
    {
        // The target may still point to a WizardFields that was local to the test and is gone by
        // now, so it is cleared before anything else is torn down.
        PickerTargets::setWizardTarget(nullptr);
        frmMain::iCalledFromWizard = 0;
        SetupdeskTest::TearDown();
    }
    // Each node as "key|text", depth first, indented by its level.
    static QStringList nodes(QTreeWidget *tree)
    {
        QStringList out;
        // The iterator visits a parent before its children, so the list reads from top to bottom
        // like the fully opened tree.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            int depth = 0;
            for (auto *p = (*it)->parent(); p; p = p->parent())
                ++depth;
            // Two spaces a level: a store below the server gets two, its Inbox four. The key is
            // the item's user data, the text is what the user sees.
            out << QString(depth * 2, ' ') + (*it)->data(0, Qt::UserRole).toString() + "|" + (*it)->text(0);
        }
        return out;
    }

    QTemporaryDir mail;
    QString firstStore, secondStore;
};

TEST_F(SetupdeskFolders, TheTreeHoldsTheServerTheStoresAndTheirFolders)
{
    // The picker takes the mail profile's name from the window that SetUp opened, here "Work".
    frmMSExFolderSelect picker;
    ASSERT_TRUE(picker.Form_Load());
    EXPECT_EQ(picker.windowTitle(), "Please, select MS Exchange folder for checking...");
    EXPECT_EQ(picker.findChild<QPushButton *>("keySelect")->text(), "Select folder");
    EXPECT_TRUE(picker.findChild<QPushButton *>("keySelect")->isEnabled());
    EXPECT_EQ(picker.property("helpId").toInt(), 21140);
    EXPECT_EQ(picker.waitingWindow(), nullptr);
    // A store's key is its position, Root1 or Root2. A folder's key joins the folder's id and the
    // store's id, which keeps the two Inbox nodes apart. Inbox leads its store, and a nested
    // folder shows just its last part, such as Alpha.
    EXPECT_EQ(nodes(picker.tree()),
        QStringList({"Root|Exchange Server", "  Root1|Mailbox", "    INBOX:" + firstStore + "|Inbox",
            "    .Projects:" + firstStore + "|Projects", "      .Projects.Alpha:" + firstStore + "|Alpha",
            "      .Projects.Beta:" + firstStore + "|Beta", "    .Sent:" + firstStore + "|Sent", "  Root2|Old mail",
            "    INBOX:" + secondStore + "|Inbox", "    .2025:" + secondStore + "|2025"}));
    EXPECT_TRUE(picker.tree()->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(picker.tree()->topLevelItem(0)->child(1)->isExpanded());
}

TEST_F(SetupdeskFolders, TheServerAndTheStoresCannotBeChosen)
{
    frmMSExFolderSelect picker;
    ASSERT_TRUE(picker.Form_Load());
    picker.keySelect_Click(); // nothing clicked yet
    ASSERT_TRUE(picker.clickNode("Root2"));
    picker.keySelect_Click();
    // Two equal prompts, one for the press without a clicked node and one for the press on a
    // store.
    EXPECT_EQ(boxes.prompts(),
        QStringList(2, "You cannot select root folder! Please, select a folder from a lower level..."));
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbExclamation);
    EXPECT_NE(picker.result(), QDialog::Accepted);
    // Still the folder that storeProfile gave the window, so a refused choice changed nothing
    // there.
    EXPECT_EQ(txt("txtExFolder")->text(), "Inbox");
}

TEST_F(SetupdeskFolders, AChosenFolderGoesToTheWindow)
{
    frmMSExFolderSelect picker;
    ASSERT_TRUE(picker.Form_Load());
    // The button acts on the node clicked last, so the click has to come before it.
    ASSERT_TRUE(picker.clickNode(".Projects.Alpha:" + firstStore));
    picker.keySelect_Click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(txt("txtExFolder")->text(), "Alpha");
    EXPECT_EQ(window->strExFolderID, ".Projects.Alpha:" + firstStore);
    // After this call the folder's name and key are read back from the registry as values of
    // profile 0.
    window->ProfileControl(0, 0);
    EXPECT_EQ(profile("ExFolder", 0), "Alpha");
    EXPECT_EQ(profile("ExFolderID", 0), ".Projects.Alpha:" + firstStore);
}

TEST_F(SetupdeskFolders, OpenedFromTheWizardItUsesTheWizardsFields)
{
    // A name that no mail profile has: if the picker read the window's field and not the wizard's,
    // the logon would fail and Form_Load would return false.
    txt("txtUserName")->setText("Unknown profile");
    WizardFields wizard;
    wizard.user.setText("Work");
    PickerTargets::setWizardTarget(&wizard);
    // The target and the flag are both set before the picker exists, and TearDown clears both.
    frmMain::iCalledFromWizard = 1;
    frmMSExFolderSelect picker;
    ASSERT_TRUE(picker.Form_Load());
    ASSERT_TRUE(picker.clickNode(".2025:" + secondStore));
    picker.keySelect_Click();
    EXPECT_EQ(wizard.folder.text(), "2025");
    EXPECT_EQ(wizard.folderId, ".2025:" + secondStore);
    // The window keeps the name and the empty key it was loaded with; the choice reached the
    // wizard alone.
    EXPECT_EQ(txt("txtExFolder")->text(), "Inbox");
    EXPECT_EQ(window->strExFolderID, "");
}

TEST_F(SetupdeskFolders, NoProfileNameNoConnection)
{
    txt("txtUserName")->clear();
    frmMSExFolderSelect picker;
    EXPECT_FALSE(picker.Form_Load());
    EXPECT_EQ(boxes.prompts(), QStringList({"Please, select MS Exchange profile first!"}));
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbExclamation | pw::vbOKOnly);
    // The refusal comes before the tree gets its server node.
    EXPECT_EQ(picker.tree()->topLevelItemCount(), 0);
}

TEST_F(SetupdeskFolders, AFailedLogonIsReportedAndThePickerCloses)
{
    txt("txtUserName")->setText("Nobody");
    frmMSExFolderSelect picker;
    EXPECT_FALSE(picker.Form_Load());
    // Fatal on purpose: without a recorded box the index below would be out of range.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbCritical | pw::vbOKOnly);
    // Just the fixed middle part is compared, so the error's number and its description stay open.
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(" was generated by MAPI.Session\r"))
        << boxes.boxes()[0].prompt.toStdString();
    // The waiting window must be gone after a failed logon too, not just after a successful one.
    EXPECT_EQ(picker.waitingWindow(), nullptr);
}

TEST_F(SetupdeskFolders, UnreadableSubFoldersBecomeUnavailableNodesThatCannotBeChosen)
{
    frmMSExFolderSelect picker;
    // Maildir folders never fail to list: this fetch refuses the sub-folders of Projects.
    picker.setFolderFetch([](pw::cdo::FolderCollection &folders, long j) {
        // j counts from 1 within a collection: 1 starts it, a later number moves on to the next
        // folder.
        auto folder = j == 1 ? folders.GetFirst() : folders.GetNext();
        // The null check lets the end of a collection pass. The closing dot matters:
        // ".Projects.Alpha:..." matches and is refused, while ".Projects:..." does not match and
        // stays readable.
        if (folder && folder->ID().startsWith(".Projects."))
            throw pw::RuntimeError(-2147221233, "The folder cannot be opened", "MAPI.Session");
        return folder;
    });
    ASSERT_TRUE(picker.Form_Load());
    QStringList errorKeys;
    for (QTreeWidgetItemIterator it(picker.tree()); *it; ++it)
        if ((*it)->text(0) == "{Unavailable folder}") {
            errorKeys << (*it)->data(0, Qt::UserRole).toString();
            EXPECT_EQ((*it)->parent()->text(0), "Projects");
        }
    // Alpha and Beta each leave a node, so the loading goes on after the first failure.
    ASSERT_EQ(errorKeys.size(), 2);
    // The part after the arrow has the form that strRandomKey gives: fifteen digits.
    const QRegularExpression form("^Err->[0-9]{15}$");
    EXPECT_TRUE(form.match(errorKeys[0]).hasMatch()) << errorKeys[0].toStdString();
    EXPECT_TRUE(form.match(errorKeys[1]).hasMatch()) << errorKeys[1].toStdString();
    // The key is what clickNode finds a node by, so two failed folders may not share one.
    EXPECT_NE(errorKeys[0], errorKeys[1]);
    ASSERT_TRUE(picker.clickNode(errorKeys[1]));
    picker.keySelect_Click();
    EXPECT_EQ(boxes.prompts(),
        QStringList({"This folder is not currently available. For more information, please contact your post "
                     "office administrator..."}));
    EXPECT_NE(picker.result(), QDialog::Accepted);
}

TEST_F(SetupdeskFolders, TheFolderButtonLeavesTheWindowUsableAndOnTopWhateverHappens)
{
    txt("txtUserName")->clear();
    std::vector<std::pair<bool, bool>> during; // enabled, topmost
    // Runs while the box is up and notes the window's state at that moment, which can no longer be
    // seen once click() has returned.
    boxes.onShow([&](const auto &) { during.emplace_back(window->isEnabled(), window->isTopmost()); });
    ctl<QPushButton>("keyExFolder")->click();
    EXPECT_EQ(boxes.prompts(), QStringList({"Please, select MS Exchange profile first!"}));
    // One box, with the window disabled and out of the topmost band while it was up. The two
    // checks after this one show that both states come back although the picker never opened.
    EXPECT_EQ(during, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->isTopmost());
    EXPECT_EQ(txt("txtExFolder")->text(), "Inbox");
}

TEST_F(SetupdeskFolders, RandomKeysAreFifteenDigitsAndDoNotRepeat)
{
    // No Form_Load here: the keys need neither a connection nor a tree.
    frmMSExFolderSelect picker;
    QSet<QString> keys;
    for (int i = 0; i < 2000; ++i) {
        const QString key = picker.strRandomKey();
        ASSERT_EQ(key.size(), 15);
        ASSERT_TRUE(std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); }));
        keys.insert(key);
    }
    // A set drops duplicates, so the full count proves there were none. With evenly spread digits,
    // 2000 keys out of 10^15 would collide by chance about twice in a thousand million runs.
    EXPECT_EQ(keys.size(), 2000);
}

TEST_F(SetupdeskFolders, SizeLimitsAndLayout)
{
    frmMSExFolderSelect picker;
    ASSERT_TRUE(picker.Form_Load());
    // At 15 twips a pixel, 6408 / 15 = 427.2 and 4596 / 15 = 306.4, so the fractions are dropped.
    EXPECT_EQ(picker.size(), QSize(427, 306)); // 6408 x 4596 twips
    EXPECT_EQ(picker.minimumSize(), QSize(300, 300));
    EXPECT_EQ(picker.maximumSize(), QSize(2000, 2000));
    picker.show();
    picker.resize(600, 450);
    // The controls follow once the window has its new size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.size() == QSize(600, 450); }, 5000));
    // Button at (9000 - 1920, 6750 - 492) twips, 1800 x 372; tree 120 twips in.
    EXPECT_EQ(picker.findChild<QPushButton *>("keySelect")->geometry(), QRect(472, 417, 120, 25));
    // 120 twips are 8 pixels: the width is 600 - 2 * 8 = 584, and the tree ends at 8 + 401 = 409,
    // 8 pixels above the button at 417.
    EXPECT_EQ(picker.tree()->geometry(), QRect(8, 8, 584, 401));
    picker.close();
}

TEST_F(SetupdeskFolders, TheWaitingWindowAnimatesCentredOnItsOwner)
{
    // Away from the screen's corner, so that a position that ignored the owner would not match.
    window->move(100, 100);
    frmExchangeConnect waiting(window.get());
    waiting.Form_Load();
    // 4044 / 15 = 269.6 and 732 / 15 = 48.8, here rounded up to whole pixels.
    EXPECT_EQ(waiting.size(), QSize(270, 49)); // 4044 x 732 twips
    const QRect owner = window->frameGeometry();
    // Half of 270 is 135 and half of 49 is 24 in whole pixels. The owner's frame is measured, not
    // its client area.
    EXPECT_EQ(waiting.pos(), QPoint(owner.left() + owner.width() / 2 - 135, owner.top() + owner.height() / 2 - 24));
    EXPECT_TRUE(waiting.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(waiting.isAnimating());
    // The macro keeps handling events while it waits. Three frames show that the animation goes on
    // by itself and does not stop after the first step.
    QTRY_VERIFY_WITH_TIMEOUT(waiting.frameCounter() >= 3, 5000);
    // Unloading does not destroy the object, so its state can still be asked: the animation has
    // stopped and the topmost flag is gone.
    waiting.Form_Unload();
    EXPECT_FALSE(waiting.isAnimating());
    EXPECT_FALSE(waiting.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace

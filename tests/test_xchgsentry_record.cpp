// xchgsentry's helpers and one check in-process: the address type, the stored
// password and what reaches the session, and the exact text of its error box.
#include "checkers/smapi/modMAPICheck.h"
#include "common/Misc.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "support/CheckerProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace xchgsentry;
using namespace testing_support;
using namespace modMAPICheck;

namespace {

// GoogleTest builds a fresh fixture for each test, so boxes recorded in one test do not count in
// the next.
class XchgRecordTest : public ::testing::Test {
protected:
    testing_support::RecordedBoxes recorded;
    // Bound to the list inside `recorded`, which must stay declared first because members are
    // initialised in declaration order. The tests read later boxes through this reference, also
    // after clear().
    const std::vector<testing_support::RecordedBoxes::Box> &boxes = recorded.boxes();
};

TEST_F(XchgRecordTest, AddressTypeIsStripped)
{
    // Only the part up to the first colon goes: "EX:/o=Org:cn=ann" keeps its second colon, and an
    // address without a colon comes back unchanged.
    const std::pair<QString, QString> cases[] = {
        {"SMTP:ann@example.org", "ann@example.org"},
        {"ann@example.org", "ann@example.org"},
        {"EX:/o=Org:cn=ann", "/o=Org:cn=ann"},
        {":x", "x"},
        {"", ""},
    };
    for (const auto &[address, stripped] : cases)
        EXPECT_EQ(strStripAddrType(address), stripped) << address.toStdString();
}

TEST_F(XchgRecordTest, StoredPasswordMustBeEnciphered)
{
    EXPECT_EQ(strSessionPassword(""), "");
    EXPECT_EQ(strSessionPassword(Misc::strEncryptPassword("secret")), "secret");
    // The letter case of the enciphered text must not matter.
    EXPECT_EQ(strSessionPassword(Misc::strEncryptPassword("secret").toLower()), "secret");
    EXPECT_EQ(strSessionPassword(Misc::strEncryptPassword("")), "");
    // Text that is not enciphered must raise the error; reaching ADD_FAILURE means that the call
    // returned normally.
    for (const QString plain : {"secret", "x1834E3A00"}) {
        try {
            strSessionPassword(plain);
            ADD_FAILURE() << "accepted " << plain.toStdString();
        } catch (const pw::RuntimeError &e) {
            EXPECT_EQ(e.number(), 32003);
            EXPECT_EQ(e.description(), "Login has failed: the password is not stored enciphered");
        }
    }
    // The cipher's own box never appears for them.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(XchgRecordTest, CheckHandsTheDecipheredPasswordToTheSessionOrRefusesAPlainOne)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MaildirBuilder box(dir.filePath("Maildir"));
    box.deliver(box.root(), mailMessage({{"From", "a@example.org"}, {"Subject", "s"}}, "x\n"), true);
    registerMailProfile("Office Mail", {box.root()});
    const QString store = dir.filePath("store.tmp");

    // One form serves all three checks, so each later check starts with the session the previous
    // one left.
    frmSMAPI form;
    EXPECT_EQ(vntCheckMAPIBox(form, "Office Mail", Misc::strEncryptPassword("s3cret pass"), false, "Mail", 1, store,
                  dir.filePath("known.tmp")),
        1);
    EXPECT_EQ(form.objMAPISess.Password(), "s3cret pass");
    EXPECT_EQ(form.objMAPISess.SessionID(), 0); // signed off after the check
    EXPECT_TRUE(boxes.empty());

    // Known old content gives the isEmpty() test below its meaning: the refused check itself must
    // have cleared the store.
    writeFile(store, "stale\r\n");
    EXPECT_EQ(vntCheckMAPIBox(form, "Office Mail", "s3cret pass", false, "Mail", 1, store, {}), -1);
    // ASSERT, not EXPECT: with no box recorded, boxes[0] would read past the end of the vector.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, "Mail:\n\r32003: Login has failed: the password is not stored enciphered");
    EXPECT_EQ(boxes[0].style, 0x1010);
    EXPECT_TRUE(readFile(store).isEmpty());

    // An unknown mail profile: the session's own number and description.
    recorded.clear();
    // The list was cleared first, so the size of 1 counts this check's box alone. Only the start
    // of the prompt is compared.
    EXPECT_EQ(vntCheckMAPIBox(form, "Nobody", "", false, "Mail", 0, store, {}), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].prompt.startsWith("Mail:\n\r32003: Login has failed: ")) << boxes[0].prompt.toStdString();
}

} // namespace

// Every program's library in one executable, each linked whole: no two programs define
// the same symbol. The classes that two programs name alike (the record dialog of the
// browser and of the black-list editor, the simple-MAPI form of the browser and of its
// checker) stay two classes, each object with its own meta-object and its own code.
#include "blacklist/frmBlackList.h"
#include "blacklist/frmEditItem.h"
#include "browser/BrowserMessages.h"
#include "browser/frmEditItem.h"
#include "browser/frmMailBoxView.h"
#include "browser/frmSMAPI.h"
#include "checkers/smapi/frmSMAPI.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"
#include "widgets/FilePicker.h"

#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <type_traits>
#include <typeindex>

using testing_support::RecordedBoxes;
using testing_support::TempRegistry;

namespace {

static_assert(!std::is_same_v<boxglance::frmEditItem, shunbook::frmEditItem>);
static_assert(!std::is_same_v<boxglance::frmSMAPI, xchgsentry::modMAPICheck::frmSMAPI>);

class NoPicker : public pw::FilePicker {
public:
    bool canShow() const override { return false; }
    QString openFile(QWidget *, const QString &, const QString &) override { return {}; }
};

TEST(ProgramsTogether, LikeNamedClassesOfTwoProgramsAreTwoTypes)
{
    EXPECT_NE(std::type_index(typeid(boxglance::frmEditItem)), std::type_index(typeid(shunbook::frmEditItem)));
    EXPECT_NE(
        std::type_index(typeid(boxglance::frmSMAPI)), std::type_index(typeid(xchgsentry::modMAPICheck::frmSMAPI)));
    EXPECT_NE(&boxglance::frmEditItem::staticMetaObject, &shunbook::frmEditItem::staticMetaObject);
    EXPECT_STRNE(
        boxglance::frmEditItem::staticMetaObject.className(), shunbook::frmEditItem::staticMetaObject.className());
}

// Built over their own windows, the two dialogs run their own program's code: the
// meta-object reached through each one's virtual table is its own class's, a cast to
// the other class fails, and each takes its title from its own program's texts.
TEST(ProgramsTogether, EachRecordDialogRunsItsOwnProgramsCode)
{
    TempRegistry registry;
    RecordedBoxes boxes;

    boxglance::BrowserMessages::vLoadDefaultMessages();
    boxglance::frmMailBoxView browser{QString()};
    browser.bAddToLL = true;
    boxglance::frmEditItem browserDialog(browser);

    shunbook::frmBlackList editor(std::make_unique<NoPicker>());
    editor.Form_Load();
    shunbook::frmEditItem editorDialog(editor);

    struct Case {
        const char *what;
        QObject *dialog;
        const QMetaObject *own;
        const QMetaObject *other;
        QString title;
    };
    const Case cases[] = {
        {"browser", &browserDialog, &boxglance::frmEditItem::staticMetaObject, &shunbook::frmEditItem::staticMetaObject,
            boxglance::BrowserMessages::text(boxglance::BrowserMessages::HV_AddItem2LL)},
        {"editor", &editorDialog, &shunbook::frmEditItem::staticMetaObject, &boxglance::frmEditItem::staticMetaObject,
            editor.messages().text(shunbook::BlackListMessages::AddItem2LL)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.dialog->metaObject(), c.own);
        EXPECT_TRUE(c.own->cast(c.dialog));
        EXPECT_FALSE(c.other->cast(c.dialog));
        // Controls are still found by their names, as the tests and the windows do.
        EXPECT_EQ(c.dialog->objectName(), QStringLiteral("frmEditItem"));
        EXPECT_FALSE(c.title.isEmpty());
        EXPECT_EQ(static_cast<QWidget *>(c.dialog)->windowTitle(), c.title);
    }
    EXPECT_EQ(qobject_cast<shunbook::frmEditItem *>(static_cast<QObject *>(&browserDialog)), nullptr);
    EXPECT_EQ(qobject_cast<boxglance::frmEditItem *>(static_cast<QObject *>(&editorDialog)), nullptr);
}

} // namespace

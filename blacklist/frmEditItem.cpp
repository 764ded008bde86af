/*
 * Shows a small dialog for one black-list record and puts the result straight into the owner's
 * list view picked by iLVIndex. The constructor builds and connects the widgets, then runs
 * Form_Load, which sets the captions and, in edit mode, copies the selected row into the two
 * boxes. Each change of text asks bHoldsRule again, and its answer enables or disables keyAdd. The
 * click turns both texts into single lines, adds or overwrites a row according to bEditMode, and
 * ends the dialog as Accepted; cancelling ends it as Rejected and leaves the rows alone.
 */
#include "blacklist/frmEditItem.h"

#include "blacklist/BlackListView.h"
#include "blacklist/frmBlackList.h"
#include "common/modCheckBlackList.h"
#include "widgets/DialogFont.h"
#include "widgets/Twips.h"
#include "widgets/WholeText.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using pw::px;
using pw::twipRect;

namespace shunbook {

using BlackListMessages::EMessage;

frmEditItem::frmEditItem(frmBlackList &owner)
    : QDialog(&owner,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowStaysOnTopHint),
      m_owner(owner)
{
    setObjectName(QStringLiteral("frmEditItem"));
    setFixedSize(px(4332), px(1260));
    pw::useClassicDialogFont(this);
    setModal(true);

    lblEMail = new QLabel(this);
    lblEMail->setObjectName(QStringLiteral("lblEMail"));
    lblEMail->setGeometry(twipRect(72, 144, 1380, 276));
    txtEMail = new QLineEdit(this);
    txtEMail->setObjectName(QStringLiteral("txtEMail"));
    txtEMail->setGeometry(twipRect(1392, 96, 2868, 300));
    lblSubject = new QLabel(this);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    lblSubject->setGeometry(twipRect(72, 528, 1308, 252));
    txtSubject = new QLineEdit(this);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    txtSubject->setGeometry(twipRect(1392, 504, 2868, 300));
    keyAdd = new QPushButton(this);
    keyAdd->setObjectName(QStringLiteral("keyAdd"));
    keyAdd->setGeometry(twipRect(1872, 888, 1215, 300));
    keyCancel = new QPushButton(this);
    keyCancel->setObjectName(QStringLiteral("keyCancel"));
    keyCancel->setGeometry(twipRect(3144, 888, 1116, 300));
    // Neither button answers Enter or Esc.
    for (QPushButton *key : {keyAdd, keyCancel}) {
        // Qt makes push buttons inside a QDialog auto-default, so leaving this flag set would let
        // Enter press one of them.
        key->setAutoDefault(false);
        key->setDefault(false);
    }
    pw::holdWholeTexts(*this);
    // Tab order: txtEMail 0, txtSubject 1, keyAdd 2, keyCancel 4 (the labels take no focus).
    setTabOrder(txtEMail, txtSubject);
    // Each call puts its second widget right after its first, so the pairs have to run from front
    // to back.
    setTabOrder(txtSubject, keyAdd);
    setTabOrder(keyAdd, keyCancel);

    connect(keyAdd, &QPushButton::clicked, this, &frmEditItem::keyAdd_Click);
    connect(keyCancel, &QPushButton::clicked, this, &frmEditItem::keyCancel_Click);
    connect(txtEMail, &QLineEdit::textChanged, this, &frmEditItem::vEnableEnter);
    connect(txtSubject, &QLineEdit::textChanged, this, &frmEditItem::vEnableEnter);
    Form_Load();
    // Needed although textChanged is connected: when Form_Load leaves both boxes empty, no signal
    // is sent and keyAdd would stay enabled.
    vEnableEnter();
}

bool frmEditItem::bHoldsRule() const
{
    return modCheckBlackList::bIsRule({txtEMail->text(), txtSubject->text()});
}

void frmEditItem::vEnableEnter()
{
    // A record with both boxes empty would be no rule.
    keyAdd->setEnabled(bHoldsRule());
}

void frmEditItem::Form_Load()
{
    const auto &t = m_owner.messages();
    setWindowTitle(t.text(m_owner.iLVIndex != 0 ? BlackListMessages::AddItem2SL : BlackListMessages::AddItem2LL));
    lblEMail->setText(t.text(BlackListMessages::MailEMail));
    lblSubject->setText(t.text(BlackListMessages::MailSubject));
    keyAdd->setText(t.text(BlackListMessages::KeyEnter));
    keyCancel->setText(t.text(BlackListMessages::KeyCancel));

    const BlackListView *list = m_owner.lvList(m_owner.iLVIndex);
    // With an empty list or a negative selected row the boxes stay empty, so an edit then starts
    // without a record.
    if (m_owner.bEditMode && list->count() > 0) {
        const int row = list->selectedRow();
        if (row >= 0) {
            txtEMail->setText(list->address(row));
            txtSubject->setText(list->keywords(row));
        }
    }
}

void frmEditItem::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus moves on from the address, the first in the tab order, to the keywords.
    txtSubject->setFocus(Qt::TabFocusReason);
    // Subtracting the dialog's own centre turns the parent's centre into a top-left corner: a
    // parent centre of (400, 300) and a dialog centre of (150, 42) give (250, 258).
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
}

void frmEditItem::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject on Esc and look for a default button on Enter, so these keys are
    // accepted here and go no further.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmEditItem::keyAdd_Click()
{
    // This is a public slot, so the rule is checked here too and does not rest on the button being
    // disabled.
    if (!bHoldsRule())
        return;
    // A line break would split the shared file's lines.
    const QString strEMail = modCheckBlackList::strOneLine(txtEMail->text());
    const QString strSubject = modCheckBlackList::strOneLine(txtSubject->text());
    BlackListView *list = m_owner.lvList(m_owner.iLVIndex);
    if (!m_owner.bEditMode) {
        list->addRecord(strEMail.toLower(), strSubject.toLower());
    } else {
        const int row = list->selectedRow();
        // topLevelItem gives null for a row out of range, -1 included, and then no row is changed.
        // Columns 1 and 2 take the address and the keywords; column 0 is left as it is.
        if (QTreeWidgetItem *item = list->topLevelItem(row)) {
            item->setText(1, strEMail);
            item->setText(2, strSubject);
        }
    }
    done(QDialog::Accepted);
}

void frmEditItem::keyCancel_Click()
{
    done(QDialog::Rejected);
}

} // namespace shunbook

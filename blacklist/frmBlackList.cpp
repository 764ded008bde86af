#include "blacklist/frmBlackList.h"

#include "blacklist/BlackListView.h"
#include "blacklist/frmEditItem.h"
#include "common/MessageTable.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modMessages.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "widgets/DialogFont.h"
#include "widgets/HelpOpener.h"
#include "widgets/Topmost.h"
#include "widgets/Twips.h"
#include "widgets/WholeText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDrag>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

using namespace modRegistryAccess;
using pw::px;
using pw::twipRect;

namespace shunbook {

using namespace BlackListMessages;

namespace {

// The window's height is given with its frame and caption; in the classic look they
// take 405 twips, so the client area is that much lower.
constexpr int kFrameAndCaption = 405;
constexpr int kHeightWithShared = 6700;
constexpr int kHeightWithoutShared = 3700;
constexpr int kClientWidth = 6504;

// A control of the form, named as the form names it, at its place.
template <typename T> T *placed(QWidget *parent, const QString &name, QRect geometry)
{
    auto *control = new T(parent);
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

QPushButton *makeButton(QWidget *parent, const char *name, int index, QRect geometry)
{
    auto *key = placed<QPushButton>(parent, QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index), geometry);
    key->setAutoDefault(false);
    return key;
}

QLineEdit *makePlaceholder(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setEnabled(false);
    box->setFocusPolicy(Qt::NoFocus);
    QPalette grey = box->palette();
    grey.setColor(QPalette::Base, QColor(192, 192, 192));
    grey.setColor(QPalette::Disabled, QPalette::Base, QColor(192, 192, 192));
    box->setPalette(grey);
    box->setAutoFillBackground(true);
    return box;
}

} // namespace

frmBlackList::frmBlackList(std::unique_ptr<pw::FilePicker> picker, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("frmBlackList"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    pw::useClassicDialogFont(this);
    vBuildControls();

    // Drops are taken from this window's own drags only: its drag state means nothing
    // to a drag begun in another window.
    const QByteArray token = QByteArray::number(QCoreApplication::applicationPid()) + ':'
        + QByteArray::number(reinterpret_cast<quintptr>(this), 16);
    lvLocalList->setDragToken(token);
    lvSharedList->setDragToken(token);
    beginDrag = [](BlackListView *source) {
        auto *drag = new QDrag(source);
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(kRecordMimeType), source->dragToken());
        drag->setMimeData(mime);
        drag->setPixmap(recordIcon().pixmap(16, 16));
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    };
}

frmBlackList::~frmBlackList() = default;

BlackListView *frmBlackList::lvList(int index) const
{
    return index == 0 ? lvLocalList : lvSharedList;
}

void frmBlackList::vBuildControls()
{
    setFixedSize(px(kClientWidth), px(kHeightWithoutShared - kFrameAndCaption));

    cbUseBlackList = placed<QCheckBox>(this, QStringLiteral("cbUseBlackList"), twipRect(96, 96, 6300, 228));

    frmLocalList = placed<QGroupBox>(this, QStringLiteral("frmLocalList"), twipRect(96, 360, 6276, 2604));
    lvLocalList = placed<BlackListView>(frmLocalList, QStringLiteral("lvLocalList"), twipRect(144, 336, 5964, 1692));
    txtLocalList = makePlaceholder(frmLocalList, "txtLocalList");
    keyAdd[0] = makeButton(frmLocalList, "keyAdd", 0, twipRect(144, 2136, 1500, 324));
    keyDel[0] = makeButton(frmLocalList, "keyDel", 0, twipRect(1704, 2136, 1500, 324));
    keyEdit[0] = makeButton(frmLocalList, "keyEdit", 0, twipRect(3264, 2136, 1500, 324));
    keyClose = placed<QPushButton>(frmLocalList, QStringLiteral("keyClose"), twipRect(5136, 2136, 972, 324));
    keyClose->setAutoDefault(false);

    cbUseSharedList = placed<QCheckBox>(this, QStringLiteral("cbUseSharedList"), twipRect(96, 3024, 6276, 252));

    frmSharedList = placed<QGroupBox>(this, QStringLiteral("frmSharedList"), twipRect(96, 3288, 6276, 2988));
    lblSharedListFile
        = placed<QLabel>(frmSharedList, QStringLiteral("lblSharedListFile"), twipRect(144, 336, 1764, 252));
    txtSharedFile = placed<QLineEdit>(frmSharedList, QStringLiteral("txtSharedFile"), twipRect(2088, 288, 3612, 300));
    txtSharedFile->installEventFilter(this);
    pw::holdWholeTexts(*this);
    keySelectFile = placed<QToolButton>(frmSharedList, QStringLiteral("keySelectFile"), twipRect(5808, 288, 324, 300));
    keySelectFile->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    lvSharedList = placed<BlackListView>(frmSharedList, QStringLiteral("lvSharedList"), twipRect(144, 720, 5988, 1692));
    txtSharedList = makePlaceholder(frmSharedList, "txtSharedList");
    keyAdd[1] = makeButton(frmSharedList, "keyAdd", 1, twipRect(144, 2520, 1500, 324));
    keyDel[1] = makeButton(frmSharedList, "keyDel", 1, twipRect(1704, 2520, 1500, 324));
    keyEdit[1] = makeButton(frmSharedList, "keyEdit", 1, twipRect(3264, 2520, 1500, 324));

    lblObjectMove = new QLabel(this);
    lblObjectMove->setObjectName(QStringLiteral("lblObjectMove"));
    lblObjectMove->setGeometry(0, 0, 1, 1);
    // It lies under the pointer after every press: a second click must reach the list.
    lblObjectMove->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The tab order of the form: lists and their buttons, the file controls, the
    // switches and Close.
    QWidget *const order[] = {lvLocalList, keyAdd[0], keyDel[0], keyEdit[0], lvSharedList, keyAdd[1], keyDel[1],
        keyEdit[1], keySelectFile, txtSharedFile, cbUseSharedList, keyClose, cbUseBlackList};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    for (int i = 0; i < 2; ++i) {
        const auto n = static_cast<std::size_t>(i);
        connect(keyAdd[n], &QPushButton::clicked, this, [this, i] { keyAdd_Click(i); });
        connect(keyEdit[n], &QPushButton::clicked, this, [this, i] { keyEdit_Click(i); });
        connect(keyDel[n], &QPushButton::clicked, this, [this, i] { keyDel_Click(i); });
        BlackListView *list = lvList(i);
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this, i] { lv_DblClick(i); });
        connect(list, &BlackListView::mouseDown, this,
            [this, i](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos) {
                lv_MouseDown(i, button, shift, pos);
            });
        connect(list, &BlackListView::dragWanted, this, [this, list] {
            if (iDragSource != 0 && lvList(iDragSource - 1) == list && beginDrag)
                beginDrag(list);
        });
        connect(list, &BlackListView::dragDropped, this, [this, i] { lv_DragDrop(i); });
    }
    connect(keyClose, &QPushButton::clicked, this, &frmBlackList::keyClose_Click);
    connect(keySelectFile, &QToolButton::clicked, this, &frmBlackList::keySelectFile_Click);
    connect(cbUseBlackList, &QCheckBox::clicked, this, &frmBlackList::cbUseBlackList_Click);
    connect(cbUseSharedList, &QCheckBox::clicked, this, &frmBlackList::cbUseSharedList_Click);
}

void frmBlackList::Form_Load()
{
    m_bLoading = true;
    // The texts, from the language file when one is chosen.
    m_messages.vLoadMessages();
    // The help pages are in the installation's folder.
    m_strHelpFile = vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HomeDir).toText()
        + modMessages::strHelpFile;
    // Captions in that language.
    vSetCaptions();
    // The placeholders that stand in for a switched-off list lie exactly over the lists.
    txtLocalList->setGeometry(lvLocalList->geometry());
    txtSharedList->setGeometry(lvSharedList->geometry());
    // The local list's edit lock, before anything shows the list's buttons.
    vTakeLocalListLock();
    // The shared list file the settings name, opened under its edit lock when it can be.
    txtSharedFile->setText(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::SharedFile).toText());
    txtSharedFile->setCursorPosition(0);
    vOpenSharedFile(txtSharedFile->text(), 3);
    // The two switches; values changed by hand into something else count as off.
    cbUseBlackList->setChecked(
        vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseBlackList).toFlagOr(false));
    cbUseBlackList_Click();
    cbUseSharedList->setChecked(
        vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseSharedList).toFlagOr(false));
    cbUseSharedList_Click();
    // Both lists: the record's icon, its e-mail address and its subject.
    for (int i = 0; i < 2; ++i) {
        BlackListView *list = lvList(i);
        list->setIconSize(QSize(16, 16));
        list->setColumnCount(3);
        list->setHeaderLabels({QString(), m_messages.text(EMail), m_messages.text(Subject)});
        list->setColumnWidth(0, px(350));
        list->setColumnWidth(1, px(2000));
        list->setColumnWidth(2, px(3300));
    }
    // Both lists filled; the window's height follows the shared list's switch.
    LoadLocalList();
    LoadSharedList();
    vArrangeSharedFrame();
    m_bLoading = false;
    // Shown on top of other windows, with Close focused.
    vSetTopmost(true);
    show();
    // Only a shown window knows its frame.
    vCentre();
    activateWindow();
    keyClose->setFocus(Qt::OtherFocusReason);
}

void frmBlackList::vSetCaptions()
{
    setWindowTitle(m_messages.text(FormCaption));
    cbUseBlackList->setText(m_messages.text(BlackListMessages::cbUseBlackList));
    frmLocalList->setTitle(m_messages.text(BlackListMessages::frmLocalList));
    for (std::size_t i = 0; i < 2; ++i) {
        keyAdd[i]->setText(m_messages.text(BlackListMessages::keyAdd));
        keyDel[i]->setText(m_messages.text(BlackListMessages::keyDel));
        keyEdit[i]->setText(m_messages.text(BlackListMessages::keyEdit));
    }
    keyClose->setText(m_messages.text(BlackListMessages::keyClose));
    cbUseSharedList->setText(m_messages.text(BlackListMessages::cbUseSharedList));
    frmSharedList->setTitle(m_messages.text(BlackListMessages::frmSharedList));
    lblSharedListFile->setText(m_messages.text(BlackListMessages::lblSharedListFile));
    keySelectFile->setToolTip(m_messages.text(SLogOpenCaption));
}

void frmBlackList::vEnableLists(bool bUse)
{
    lvLocalList->setVisible(bUse);
    lvSharedList->setVisible(bUse);
    txtLocalList->setVisible(!bUse);
    txtSharedList->setVisible(!bUse);
    for (QWidget *w : {static_cast<QWidget *>(cbUseSharedList), static_cast<QWidget *>(lblSharedListFile),
             static_cast<QWidget *>(txtSharedFile), static_cast<QWidget *>(keySelectFile)})
        w->setEnabled(bUse);
    for (QPushButton *key : {keyAdd[0], keyEdit[0], keyDel[0]})
        key->setEnabled(bLocalReadOnly() ? false : bUse);
    for (QPushButton *key : {keyAdd[1], keyEdit[1], keyDel[1]})
        key->setEnabled(bReadOnly ? false : bUse);
}

void frmBlackList::vTakeLocalListLock()
{
    // One editor at a time may change the local list: its close renumbers the whole
    // list, which would undo what another editor wrote meanwhile. The browser's add and
    // the checkers' reads take no such lock.
    m_localListLock.emplace(QString::fromLatin1(kLocalListLockName));
    m_bLocalReadOnly = !m_localListLock->held();
    // A lock that can be neither taken nor tested tells nothing of other editors: the
    // list is not changed here, and the user is told why.
    if (!m_localListLock->held() && !m_localListLock->heldElsewhere())
        vShowWarning(m_messages.text(LocalLockUnusable).arg(m_localListLock->error()));
}

bool frmBlackList::bListReadOnly(int index) const
{
    return index == 0 ? bLocalReadOnly() : bReadOnly;
}

void frmBlackList::vArrangeSharedFrame()
{
    if (cbUseSharedList->isChecked()) {
        setFixedSize(px(kClientWidth), px(kHeightWithShared - kFrameAndCaption));
        frmSharedList->setVisible(true);
    } else {
        frmSharedList->setVisible(false);
        setFixedSize(px(kClientWidth), px(kHeightWithoutShared - kFrameAndCaption));
    }
    vCentre();
}

void frmBlackList::vCentre()
{
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const QRect frame = frameGeometry();
        move(area.width() / 2 - frame.width() / 2 + area.left(), area.height() / 2 - frame.height() / 2 + area.top());
    }
}

void frmBlackList::vSortLists()
{
    lvLocalList->vSort();
    lvSharedList->vSort();
}

void frmBlackList::vUnsortLists()
{
    lvLocalList->vUnsort();
    lvSharedList->vUnsort();
}

void frmBlackList::vSetTopmost(bool bTopmost)
{
    // In place: the native window stays, with its place and the keyboard focus.
    pw::setTopmost(*this, bTopmost);
}

QString frmBlackList::strRecordText(const QString &strQuestion, const BlackListView *list, int row) const
{
    return strQuestion + QStringLiteral("\r\n\r\n") + m_messages.text(EMail) + QStringLiteral(": \"")
        + list->address(row) + QStringLiteral("\"\r\n") + m_messages.text(Subject) + QStringLiteral(": \"")
        + list->keywords(row) + QLatin1Char('"');
}

int frmBlackList::iAsk(const QString &strQuestion, const BlackListView *list, int row)
{
    return pw::MsgBox(
        strRecordText(strQuestion, list, row), pw::vbYesNo | pw::vbQuestion, m_messages.text(WarningCaption));
}

void frmBlackList::vShowLockedWarning(const QString &strReason)
{
    vShowWarning(
        m_messages.text(LockedWarning) + (strReason.isEmpty() ? QString() : QStringLiteral("\r\n") + strReason));
}

void frmBlackList::vShowWarning(const QString &strText)
{
    pw::MsgBox(strText, pw::vbOKOnly | pw::vbExclamation, m_messages.text(WarningCaption));
}

void frmBlackList::keyAdd_Click(int index)
{
    // A read-only list offers no command; nothing reaches it another way either.
    if (bListReadOnly(index))
        return;
    vUnsortLists();
    iLVIndex = index;
    bEditMode = false;
    vSetTopmost(false);
    frmEditItem dialog(*this);
    const bool bStored = dialog.exec() == QDialog::Accepted;
    vSetTopmost(true);
    if (bStored && index != 0)
        m_bSharedChanged = true;
    vSortLists();
}

void frmBlackList::keyEdit_Click(int index)
{
    if (bListReadOnly(index))
        return;
    iLVIndex = index;
    BlackListView *list = lvList(index);
    if (list->count() == 0 || list->selectedRow() < 0)
        return;
    bEditMode = true;
    vSetTopmost(false);
    frmEditItem dialog(*this);
    const bool bStored = dialog.exec() == QDialog::Accepted;
    vSetTopmost(true);
    if (bStored && index != 0)
        m_bSharedChanged = true;
}

void frmBlackList::keyDel_Click(int index)
{
    if (bListReadOnly(index))
        return;
    vUnsortLists();
    BlackListView *list = lvList(index);
    const int row = list->selectedRow();
    if (list->count() > 0 && row >= 0) {
        if (iAsk(m_messages.text(EraseWarning), list, row) == pw::vbYes) {
            delete list->takeTopLevelItem(row);
            if (index != 0)
                m_bSharedChanged = true;
        }
    }
    vSortLists();
}

void frmBlackList::keyClose_Click()
{
    close();
}

void frmBlackList::cbUseBlackList_Click()
{
    vEnableLists(cbUseBlackList->isChecked());
}

void frmBlackList::cbUseSharedList_Click()
{
    vArrangeSharedFrame();
    // Switched on by the user: the list shows the file's records under its lock, as a
    // close would write it.
    if (!m_bLoading && cbUseSharedList->isChecked()) {
        vUnsortLists();
        vUseSharedFile(txtSharedFile->text());
        vSortLists();
    }
}

void frmBlackList::txtSharedFile_LostFocus()
{
    vUnsortLists();
    vUseSharedFile(txtSharedFile->text());
    vSortLists();
}

bool frmBlackList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSharedFile && event->type() == QEvent::FocusOut && !m_bUnloaded)
        txtSharedFile_LostFocus();
    return QWidget::eventFilter(watched, event);
}

QString frmBlackList::strPickFile()
{
    return m_picker->openFile(this, m_messages.text(SLogOpenCaption), m_messages.text(SLogOpenMask));
}

void frmBlackList::keySelectFile_Click()
{
    vSetTopmost(false);
    const QString strRemembered = txtSharedFile->text();
    const QString strChosen = strPickFile();
    txtSharedFile->setText(strChosen.isEmpty() ? strRemembered : strChosen);
    LoadSharedList();
    txtSharedFile->setFocus(Qt::OtherFocusReason);
    vSetTopmost(true);
}

void frmBlackList::lv_DblClick(int index)
{
    if (bListReadOnly(index))
        return;
    keyEdit_Click(index);
}

void frmBlackList::lv_MouseDown(int index, Qt::MouseButton, Qt::KeyboardModifiers shift, QPoint pos)
{
    BlackListView *list = lvList(index);
    if (list->count() == 0)
        return;
    const int row = list->selectedRow();
    if (row < 0)
        return;
    // Only a press on the selected record's row begins a drag.
    const QRect rowRect = list->visualItemRect(list->topLevelItem(row));
    if (!(pos.x() > 0 && pos.x() < rowRect.width() && pos.y() > rowRect.top() && pos.y() < rowRect.bottom() + 1))
        return;
    const QPoint at = list->viewport()->mapTo(this, pos);
    lblObjectMove->setGeometry(at.x(), at.y(), 1, 1);
    iDragIndex = row;
    iDragSource = index + 1;
    bCopyMode = shift.testFlag(Qt::ControlModifier);
}

void frmBlackList::lv_DragDrop(int index)
{
    if (iDragSource == 0)
        return;
    if (iDragSource == index + 1) {
        vSortLists();
        return;
    }
    vUnsortLists();
    BlackListView *source = lvList(iDragSource - 1);
    BlackListView *target = lvList(index);
    const bool bToShared = index != 0;
    if (iDragIndex >= 0 && iDragIndex < source->count()) {
        EMessage question;
        // Nothing goes into a read-only list, and a move takes nothing out of one.
        const bool bRefused = bListReadOnly(index) || (!bCopyMode && bListReadOnly(iDragSource - 1));
        if (bToShared)
            question = bCopyMode ? CopyToSharedList : MoveToSharedList;
        else
            question = bCopyMode ? CopyToLocalList : MoveToLocalList;
        if (bRefused) {
            vShowLockedWarning();
        } else if (iAsk(m_messages.text(question), source, iDragIndex) == pw::vbYes) {
            target->addRecord(source->address(iDragIndex), source->keywords(iDragIndex));
            if (!bCopyMode)
                delete source->takeTopLevelItem(iDragIndex);
            // Either way the shared list changed: a record came in or went out.
            if (bToShared || !bCopyMode)
                m_bSharedChanged = true;
            // The dragged record's place is gone.
            iDragSource = 0;
            iDragIndex = -1;
        }
    }
    vSortLists();
}

void frmBlackList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        pw::openHelp(m_strHelpFile, kHelpContextId);
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmBlackList::closeEvent(QCloseEvent *event)
{
    // A refused save keeps the window, and what it shows, for another try; an end signal
    // closes it all the same.
    event->setAccepted(Form_Unload());
}

void frmBlackList::vEndRequested()
{
    m_bEnding = true;
    close();
}

bool frmBlackList::Form_Unload()
{
    if (m_bUnloaded)
        return true;
    m_bUnloaded = true;
    const long lLocal = SaveLocalList();
    QString strFailedValue;
    const long lSettings = SaveSharedList(strFailedValue);
    if (lLocal == pw::reg::ERROR_SUCCESS && lSettings == pw::reg::ERROR_SUCCESS)
        return true;
    // Kept open once: a second refusal in a row closes it, so a hive that stays
    // refused never holds the user in the window.
    const bool bKeepOpen = !m_bEnding && !m_bSaveRefused;
    m_bSaveRefused = true;
    const QString strKept = bKeepOpen ? QStringLiteral("\r\n\r\n") + m_messages.text(WindowStaysOpen) : QString();
    QStringList astrWhy;
    if (lLocal != pw::reg::ERROR_SUCCESS)
        astrWhy << m_messages.text(LocalListNotSaved).arg(Misc::strRegErrorText(lLocal));
    if (lSettings != pw::reg::ERROR_SUCCESS)
        astrWhy << m_messages.text(SettingsNotSaved).arg(strFailedValue, Misc::strRegErrorText(lSettings));
    vSetTopmost(false);
    vShowWarning(astrWhy.join(QStringLiteral("\r\n")) + strKept);
    vSetTopmost(true);
    if (!bKeepOpen)
        return true;
    // Open again: the shared file under its edit lock once more, as at load.
    m_bUnloaded = false;
    vOpenSharedFile(txtSharedFile->text(), 3);
    return false;
}

} // namespace shunbook

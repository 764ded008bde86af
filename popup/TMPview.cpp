/*
 * Builds the pop-up's controls, fills its grid from the profile's store file, and handles layout
 * and sorting. The constructor only makes and connects widgets; Form_Load must follow once to read
 * the settings, set up the columns, show the window and load the rows. Records pass from the store
 * lines through vAddMessageRow into m_pendingRows, and vFlushRows moves them in batches to the
 * model. Columns and model rows count from 1, the view's rows and header sections from 0.
 */
#include "popup/TMPview.h"

#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/time/DateTimeText.h"
#include "popup/PopupPlace.h"
#include "popup/TMPviewSettings.h"
#include "popup/modFStr.h"
#include "widgets/DialogFont.h"
#include "widgets/Topmost.h"
#include "widgets/Twips.h"
#include "widgets/modWndHook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <cstdio>
#include <exception>

using namespace modRegistryAccess;
using pw::px;

namespace newmailpane {

using namespace MailList;
using namespace TMPviewSettings;
using PopupMessages::EMessage;

namespace {

constexpr int kMinWidth = 500;
constexpr int kMinHeight = 200;
constexpr int kMaxWidth = 1024;
constexpr int kMaxHeight = 758;
constexpr int kBaseRowHeight = 18;
constexpr int kRowSpare = 2;
constexpr int kBodyWidthAfterResize = 999;
// While the list is read the window is repainted at most this often.
constexpr int kLoadingRepaintMs = 40;

// Each step of the start runs even when an earlier one failed; what failed is said on
// standard error, so that a pop-up missing a part of its work does not hide why.
template <typename F> void vStep(F &&step)
{
    // A throw skips the rest of its own step but keeps what that step had already done, so
    // statements that depend on each other belong in one step.
    try {
        step();
    } catch (const std::exception &error) {
        const pw::RuntimeError e = pw::RuntimeError::fromException(error);
        std::fprintf(stderr, "newmailpane: start: run-time error %ld: %s\n", e.number(), qPrintable(e.description()));
    }
}

} // namespace

TMPview::TMPview(const QString &strCommandLine, QWidget *parent) : QWidget(parent), m_strCommandLine(strCommandLine)
{
    setObjectName(QStringLiteral("TMPview"));
    // The twips layout was drawn for the classic dialog font.
    pw::useClassicDialogFont(this);

    fraFrame = new QFrame(this);
    fraFrame->setObjectName(QStringLiteral("fraFrame"));
    fraFrame->setFrameShape(QFrame::StyledPanel);
    fraFrame->setFrameShadow(QFrame::Sunken);
    objMailList = new MailGrid(fraFrame);
    objMailList->setObjectName(QStringLiteral("objMailList"));
    m_model = new MailListModel(objIconCollection, this);

    lblLabel = new QLabel(this);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    keyRunEMail = new QPushButton(this);
    keyRunEMail->setObjectName(QStringLiteral("keyRunEMail"));
    keyClose = new QPushButton(this);
    keyClose->setObjectName(QStringLiteral("keyClose"));
    // From the keyboard: Tab leaves the grid for the buttons, Return presses the
    // focused button, Esc closes as Close does.
    objMailList->setTabKeyNavigation(false);
    keyRunEMail->setAutoDefault(true);
    keyClose->setAutoDefault(true);
    imgCorner = new QLabel(this);
    imgCorner->setObjectName(QStringLiteral("imgCorner"));
    imgCorner->setPixmap(PopupIcons::cornerPicture());
    imgCorner->resize(imgCorner->pixmap().size());
    NewIcon = PopupIcons::newIcons();
    setWindowIcon(NewIcon[0]);

    connect(keyRunEMail, &QPushButton::clicked, this, &TMPview::keyRunEMail_Click);
    connect(keyClose, &QPushButton::clicked, this, &TMPview::keyClose_Click);
    connect(objMailList->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int logical) { objMailList_ColumnClick(logical + 1); });
}

TMPview::~TMPview() = default;

// The order matters: the profile number comes before the settings that depend on it, the interval
// before the timer, the size before the place, and the columns before the rows. After a failed
// step the later ones use the member's earlier value; iAlarmInterval, for example, stays at 100.
void TMPview::Form_Load()
{
    vStep([&] {
        iProfNum = iProfileFromCommandLine(m_strCommandLine);
        bIsExtDangerous = false;
    });
    vStep([&] { vLoadInterface(); });
    vStep([&] { vSetTopmost(true); });
    vStep([&] { iAlarmInterval = iReadAlarmInterval(); });
    vStep([&] {
        IconTimer = new QTimer(this);
        IconTimer->setObjectName(QStringLiteral("IconTimer"));
        IconTimer->setTimerType(Qt::PreciseTimer);
        connect(IconTimer, &QTimer::timeout, this, &TMPview::IconTimer_ThatTime);
        IconTimer->start(iAlarmInterval);
    });
    // keyRunEMail_Click writes "1" to this same value, so the "0" clears what an earlier run left
    // there.
    vStep([&] {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::RunClnt, iProfNum),
            QStringLiteral("0"), REG_SZ);
    });
    vStep([&] {
        modWndHook::vHookWindow(this, kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
        resize(px(9000), px(3000));
    });
    vStep([&] { vPlaceWindow(); });
    vStep([&] { vSetupGrid(); });
    vStep([&] {
        keyRunEMail->setEnabled(false);
        keyClose->setEnabled(false);
        lblLabel->setText(m_messages.text(PopupMessages::WaitMSG));
        QPalette pal = lblLabel->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
        lblLabel->setPalette(pal);
        show();
    });
    int iCount = 0;
    vStep([&] {
        const QString strStore = strText(vntProfileValue(Settings::TMPStorage, iProfNum));
        // The return leaves only this step: without a store file iCount stays 0 and the steps
        // below still enable the buttons.
        if (strStore.isEmpty() || !QFileInfo::exists(strStore))
            return;
        const QStringList lines = modTMPStore::astrReadStoreLines(strStore);
        QElapsedTimer sinceRepaint;
        sinceRepaint.start();
        bool bTagBoxShown = false; // one box for a file of lines without the cipher tag
        for (const QString &line : lines) {
            modTMPStore::TMPRecord record;
            if (modTMPStore::bReadTMPRecord(line, record, &bTagBoxShown)) {
                if (record.bDangerous)
                    bIsExtDangerous = true;
                vAddMessageRow(record);
            }
            // A line that bReadTMPRecord turned down counts too, so the total in lblLabel can be
            // higher than the number of rows.
            ++iCount;
            // repaint() draws at once without running the event loop, so clicks and timer ticks
            // have to wait. The rows are flushed first, or the repaint would not show them.
            if (sinceRepaint.elapsed() >= kLoadingRepaintMs) {
                vFlushRows();
                repaint();
                sinceRepaint.restart();
            }
        }
    });
    // Rows read since the last repaint are still pending here. Being a step of its own, this also
    // shows the rows gathered before a failed read.
    vStep([&] { vFlushRows(); });
    vStep([&] {
        keyRunEMail->setEnabled(true);
        keyClose->setEnabled(true);
        lblLabel->setText(m_messages.text(PopupMessages::TotalNewMSG) + QString::number(iCount));
        QPalette pal = lblLabel->palette();
        pal.setColor(QPalette::WindowText, palette().color(QPalette::ButtonText));
        lblLabel->setPalette(pal);
        // The keyboard starts in the list; Tab goes on to the buttons.
        objMailList->setFocus(Qt::OtherFocusReason);
    });
    vStep([&] { vShowDangerWarning(); });
}

void TMPview::vLoadInterface()
{
    // The default texts go in first, so they stay in use when no language is set or its file does
    // not exist.
    m_messages.vLoadDefaultMessages();
    const QString strLang = MessageTable::strExternLang();
    if (!strLang.isEmpty()) {
        const QString strFile = MessageTable::strLanguageFileName(strLang);
        if (QFileInfo::exists(strFile))
            m_messages.vLoadLanguageFile(strFile);
    }
    const QString strName = strText(vntProfileValue(Settings::ConfName, iProfNum));
    setWindowTitle(m_messages.text(PopupMessages::WinCaption) + QStringLiteral(" - [") + strName + QStringLiteral("]"));
    keyRunEMail->setText(m_messages.text(PopupMessages::RunEMail));
    keyClose->setText(m_messages.text(PopupMessages::KeyClose));
}

void TMPview::vPlaceWindow()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is not known before the window manager has framed the window: its title
    // bar is taken as the style's, borders as none.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QSize frame = size() + QSize(0, titleBar);
    move(PopupPlace::ptFramePosition(screen->availableGeometry(), frame, titleBar, iProfNum));
}

void TMPview::vSetTopmost(bool bTopmost)
{
    // In place: the native window stays, with its place and the keyboard focus.
    pw::setTopmost(*this, bTopmost);
}

void TMPview::vSetupGrid()
{
    objMailList->setUpdatesEnabled(false);
    objMailList->setBaseRowHeight(kBaseRowHeight);
    objMailList->setMailModel(m_model);

    // Type 0 shows both icon columns and the body, 1 and 2 drop urgency, and 3 drops attach. A
    // missing or non-numeric setting reads as 0.
    m_iServerType = iNumber(vntProfileValue(Settings::EServType, iProfNum));
    const bool bUrgency = m_iServerType != 1 && m_iServerType != 2;
    const bool bAttach = m_iServerType != 3;
    const bool bBody = m_iServerType == 0;
    using PopupIcons::imgAttachHeader;
    using PopupIcons::imgUrgencyHeader;
    // The order here gives each column its number: urgency is 4, subject 7, MsgID 11 and body 12.
    // Code that uses colSubject, colMsgID or colBody relies on it, so a column moved or inserted
    // here must be matched there.
    const GridColumn columns[] = {
        {QStringLiteral("group1"), {}, 0, 16, false, ESortType::Text},
        {QStringLiteral("group2"), {}, 0, 16, false, ESortType::Text},
        {QStringLiteral("group3"), {}, 0, 16, false, ESortType::Text},
        {QStringLiteral("urgency"), {}, imgUrgencyHeader, 26, bUrgency, ESortType::Icon},
        {QStringLiteral("attach"), {}, imgAttachHeader, 26, bAttach, ESortType::Icon},
        {QStringLiteral("from"), m_messages.text(PopupMessages::From), 0, 140, true, ESortType::Text},
        {QStringLiteral("subject"), m_messages.text(PopupMessages::Subject), 0, 256, true, ESortType::Text},
        {QStringLiteral("received"), m_messages.text(PopupMessages::Date), 0, 136, true, ESortType::Date},
        {QStringLiteral("read"), {}, 0, 0, false, ESortType::Text},
        {QStringLiteral("ID"), {}, 0, 0, false, ESortType::Text},
        {QStringLiteral("MsgID"), {}, 0, 0, false, ESortType::Text},
        {QStringLiteral("body"), {}, 0, 544, false, ESortType::Text},
    };
    for (const GridColumn &c : columns) {
        m_model->addColumn(c);
        const int col = m_model->columnCount();
        objMailList->setColumnVisible(col, c.bVisible);
        objMailList->setColumnWidthPx(col, c.iWidth);
    }
    // The body column itself stays hidden. This switch must be set before rows arrive, because
    // vAddMessageRow asks for it when it works out their height.
    objMailList->setBodyShown(bBody);
    objMailList->setUpdatesEnabled(true);
}

void TMPview::vAddMessageRow(const modTMPStore::TMPRecord &record)
{
    GridRow row;
    row.record = record;
    if (record.bDangerous) {
        row.foreColour = kDangerForeColour;
        row.backColour = kDangerBackColour;
    }
    row.iUrgencyImage = record.iImportance == 0 ? PopupIcons::imgLowImportance
        : record.iImportance == 2               ? PopupIcons::imgHighImportance
                                                : PopupIcons::imgNone;
    row.iAttachImage = record.bHasAttach ? PopupIcons::imgAttachment : PopupIcons::imgNone;
    // Pending rows are not in the model yet and must be counted too: 10 in the model and 3 pending
    // give this one 14.
    row.iID = m_model->rowCount() + static_cast<int>(m_pendingRows.size()) + 1;
    // vSaveShownIDs reads the identifiers from this column and collects none while it is 0, as it
    // is until a first row is added.
    iIDCol = colMsgID;
    const int bodyHeight = objMailList->bodyShown() ? objMailList->iBodyTextHeight(record.strBody) : 0;
    // A body text 40 high gives 40 + 18 + 2 = 60; without one the row is 20.
    row.iHeight = bodyHeight + kBaseRowHeight + kRowSpare;
    m_pendingRows.push_back(std::move(row));
}

void TMPview::vFlushRows()
{
    // Taken before the append so that only new rows are sized: with 10 rows and 3 pending the loop
    // runs from 11 to 13, the view's rows 10 to 12.
    const int first = m_model->rowCount() + 1;
    m_model->appendRows(std::move(m_pendingRows));
    m_pendingRows.clear();
    for (int r = first; r <= m_model->rowCount(); ++r) {
        if (objMailList->rowHeight(r - 1) != m_model->row(r).iHeight)
            objMailList->setRowHeight(r - 1, m_model->row(r).iHeight);
    }
}

void TMPview::objMailList_ColumnClick(int iColumn)
{
    if (iColumn < 1 || iColumn > m_model->columnCount())
        return;
    GridColumn &column = m_model->column(iColumn);
    // A column last sorted ascending turns descending; otherwise it becomes ascending. The other
    // columns' lastSort is not reset here, so a column keeps its turn while another one is
    // clicked.
    const ESortOrder order = column.lastSort == ESortOrder::Ascending ? ESortOrder::Descending : ESortOrder::Ascending;
    column.lastSort = order;
    if (!column.strHeader.isEmpty())
        m_model->setHeaderImage(
            iColumn, order == ESortOrder::Ascending ? PopupIcons::imgSortAscending : PopupIcons::imgSortDescending);
    // Takes the arrow off the column sorted before. The test relies on the picture numbers:
    // whatever lies above imgUrgencyHeader is treated as an arrow and removed.
    for (int c = 1; c <= m_model->columnCount(); ++c) {
        if (c != iColumn && m_model->column(c).iHeaderImage > PopupIcons::imgUrgencyHeader)
            m_model->setHeaderImage(c, PopupIcons::imgNone);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->vSort(iColumn, order);
    // Heights belong to positions in the view, so once the rows have changed places they must be
    // set again.
    objMailList->vApplyRowHeights();
    QApplication::restoreOverrideCursor();
}

void TMPview::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const int W = pw::twips(width());
    const int H = pw::twips(height());
    imgCorner->move(width() - imgCorner->width(), height() - imgCorner->height());
    // The buttons keep their distance from the right edge: keyRunEMail ends at W - 3652 + 2200 = W
    // - 1452, which is 48 twips before keyClose.
    keyClose->setGeometry(px(W - 1404), px(H - 348), px(1212), px(300));
    keyRunEMail->setGeometry(px(W - 3652), px(H - 348), px(2200), px(300));
    // keyRunEMail must be placed before this, as the label ends 4 pixels short of it; qMax
    // prevents a negative width.
    lblLabel->setGeometry(px(48), px(H - 300), qMax(0, keyRunEMail->x() - px(48) - 4), px(255));
    fraFrame->setGeometry(px(48), 0, px(W - 96), px(H - 348));
    objMailList->setGeometry(px(48), px(120), px(W - 192), px(H - 588));
    // Before vSetupGrid there are no columns to size. Subject takes the remaining width: the other
    // visible columns need at most 26 + 26 + 140 + 136 = 328, and 358 leaves 30 more. These widths
    // replace the 256 and 544 set there.
    if (m_model->columnCount() > 5) {
        objMailList->setColumnWidthPx(colSubject, objMailList->width() - 358);
        objMailList->setColumnWidthPx(colBody, kBodyWidthAfterResize);
    }
}

void TMPview::vShowDangerWarning()
{
    const bool bExtWarning = bFlag(
        vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, QString::fromLatin1(Settings::ExtWarning)));
    if (!bExtWarning || !bIsExtDangerous)
        return;
    // A topmost window could cover the box, so that state is dropped while the box is open and set
    // again afterwards.
    vSetTopmost(false);
    pw::MsgBox(modFStr::strFormatString(
                   m_messages.text(PopupMessages::DWMessage01) + m_messages.text(PopupMessages::DWMessage02)),
        pw::vbExclamation, m_messages.text(PopupMessages::DWCaption));
    vSetTopmost(true);
}

} // namespace newmailpane

#include "browser/frmMailBoxView.h"

#include "browser/BrowserIcons.h"
#include "browser/BrowserMessages.h"
#include "browser/frmEditItem.h"
#include "browser/frmHeaderView.h"
#include "browser/frmSMAPI.h"
#include "browser/frmSelectConf.h"
#include "browser/frmWaitingBox.h"
#include "common/MessageTable.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modMessages.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/time/DateTimeText.h"
#include "widgets/DialogFont.h"
#include "widgets/EndRequest.h"
#include "widgets/HelpOpener.h"
#include "widgets/Topmost.h"
#include "widgets/Twips.h"
#include "widgets/modWndHook.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

using namespace modRegistryAccess;
using pw::px;
using pw::twips;

namespace boxglance {

using namespace BrowserMessages;

namespace {

// The text after the "/PROFILE:" switch (found anywhere, any case); a null text when
// the command line has no switch.
QString strProfileArgument(const QString &strCommandLine)
{
    const qsizetype at = strCommandLine.indexOf(QLatin1String("/PROFILE:"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    return strCommandLine.mid(at + 9);
}

QString productText(const char *name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name)).toText();
}

bool productFlag(const char *name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name)).toFlagOr(false);
}

using ColumnWidths = std::array<int, frmMailBoxView::iColumnCount>;

// The columns' widths in pixels, for the list's cell font. Two must fit their texts,
// which the classic narrow face held in fewer twips: the date is as wide as the system's
// format needs with its time (in bold, as unread rows show it), and the sender, a name
// with its address, has twice its twips.
ColumnWidths aiColumnWidths(const QTreeWidget *list)
{
    ColumnWidths widths{px(280), px(1500), px(4000), px(3000), px(1000), 0, 0};
    QFont bold = list->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QLocale locale = QLocale::system();
    const QString dateFormat = pw::dateTextFormat(locale);
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        for (const QTime time : {QTime(10, 58, 58), QTime(22, 58, 58)})
            widest = std::max(widest,
                metrics.horizontalAdvance(locale.toString(QDate(2000, month, 28), dateFormat) + QLatin1Char(' ')
                    + locale.toString(time, timeFormat)));
    // The style draws a cell's text inside a margin on either side; a pixel more for the
    // text layout's rounding up.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    widths[frmMailBoxView::colDate] = std::max(widths[frmMailBoxView::colDate], widest + 2 * margin + 1);
    return widths;
}

} // namespace

frmMailBoxView::frmMailBoxView(const QString &strCommandLine, QWidget *parent)
    : QWidget(parent, Qt::Window), m_strCommandLine(strCommandLine)
{
    setObjectName(QStringLiteral("frmMailBoxView"));
    pw::useClassicDialogFont(this);
    setWindowIcon(BrowserIcons::smallIcon(1));

    lvwDB = new QTreeWidget(this);
    lvwDB->setObjectName(QStringLiteral("lvwDB"));
    lvwDB->setRootIsDecorated(false);
    lvwDB->setUniformRowHeights(true);
    lvwDB->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwDB->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwDB->setAllColumnsShowFocus(true);
    lvwDB->setIconSize(QSize(16, 16));
    lvwDB->setColumnCount(0);
    lvwDB->header()->setSectionsClickable(true);
    lvwDB->header()->setSortIndicatorShown(false);
    lvwDB->header()->setStretchLastSection(false);
    // The mark column is narrower than the style's smallest section.
    lvwDB->header()->setMinimumSectionSize(0);
    // The cells in the narrowed face (unread rows in its bold), the headers in the dialog's.
    lvwDB->setFont(pw::condensedCellFont());
    lvwDB->header()->setFont(pw::classicDialogFont());
    connect(
        lvwDB->header(), &QHeaderView::sectionClicked, this, [this](int logical) { lvwDB_ColumnClick(logical + 1); });
    connect(lvwDB, &QTreeWidget::itemDoubleClicked, this, [this] { keyViewHeader_Click(); });

    const auto pictureButton = [this](const char *name, BrowserIcons::EButton icon) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(BrowserIcons::buttonIcon(icon));
        button->setIconSize(QSize(20, 20));
        return button;
    };
    keyAdd2LL = pictureButton("keyAdd2LL", BrowserIcons::btnAdd2LL);
    keyAdd2SL = pictureButton("keyAdd2SL", BrowserIcons::btnAdd2SL);
    keyDeleteMail = pictureButton("keyDeleteMail", BrowserIcons::btnDeleteMail);
    keyViewHeader = pictureButton("keyViewHeader", BrowserIcons::btnViewHeader);
    keyClose = new QPushButton(this);
    keyClose->setObjectName(QStringLiteral("keyClose"));
    connect(keyAdd2LL, &QPushButton::clicked, this, &frmMailBoxView::keyAdd2LL_Click);
    connect(keyAdd2SL, &QPushButton::clicked, this, &frmMailBoxView::keyAdd2SL_Click);
    connect(keyDeleteMail, &QPushButton::clicked, this, &frmMailBoxView::keyDeleteMail_Click);
    connect(keyViewHeader, &QPushButton::clicked, this, &frmMailBoxView::keyViewHeader_Click);
    connect(keyClose, &QPushButton::clicked, this, &frmMailBoxView::keyClose_Click);

    // Esc closes the window from the list and the three buttons beside it.
    for (QWidget *w : {static_cast<QWidget *>(lvwDB), static_cast<QWidget *>(keyDeleteMail),
             static_cast<QWidget *>(keyViewHeader), static_cast<QWidget *>(keyClose)})
        w->installEventFilter(this);
    // From the two add buttons Esc does nothing.
    keyAdd2LL->installEventFilter(this);
    keyAdd2SL->installEventFilter(this);

    // At first the list shows every column and room for its scroll bar, nothing more.
    const ColumnWidths widths = aiColumnWidths(lvwDB);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvwDB->verticalScrollBar());
    resize(std::accumulate(widths.begin(), widths.end(), 0) + 2 * lvwDB->frameWidth() + scrollBar + px(240), px(5400));
}

frmMailBoxView::~frmMailBoxView()
{
    delete m_waitingBox.data();
    delete m_editItem.data();
}

frmWaitingBox *frmMailBoxView::waitingBox() const
{
    return m_waitingBox.data();
}

frmEditItem *frmMailBoxView::editItem() const
{
    return m_editItem.data();
}

void frmMailBoxView::Form_Load()
{
    try {
        // The profile number's text, when /PROFILE: is given.
        const QString strArgument = strProfileArgument(m_strCommandLine);
        // The user may size the window between 500 x 200 and 1024 x 758 pixels.
        modWndHook::vHookWindow(this, 500, 200, 1024, 758);
        // Texts: the defaults, then the chosen language's file when it is there.
        vLoadDefaultMessages();
        const QString strLanguage = MessageTable::strExternLang();
        if (!strLanguage.isEmpty()) {
            const QString strFile = MessageTable::strLanguageFileName(strLanguage);
            if (QFileInfo(strFile).isFile())
                vLoadLanguageFile(strFile);
        }
        // The help pages are in the installation's folder.
        m_strHelpFile = vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HomeDir).toText()
            + modMessages::strHelpFile;
        // Caption, tips and the Close button's text in that language.
        setWindowTitle(text(frmMailBoxView_strFormName));
        keyDeleteMail->setToolTip(text(frmMailBoxView_strKeyDeletemail));
        keyViewHeader->setToolTip(text(frmMailBoxView_strKeyViewHeader));
        keyAdd2LL->setToolTip(text(frmSelectConf_strAddToLL));
        keyAdd2SL->setToolTip(text(frmSelectConf_strAddToSL));
        keyClose->setText(text(frmMailBoxView_strKeyClose));
        keyClose->setToolTip(text(frmMailBoxView_strKeyClose));
        // Nothing can be clicked until the mailbox is read.
        vEnableControls(false);
        // The profile: the argument's, else the one chosen in the chooser (-1: none).
        ConfNum = -1;
        if (!strArgument.isEmpty()) {
            ConfNum = RegValue::text(strArgument).toNumber();
        } else {
            frmSelectConf chooser(ConfNum, this);
            if (chooser.Form_Load() && !m_bStopRequested)
                chooser.exec();
        }
        if (m_bStopRequested) {
            vCloseForm();
            return;
        }
        // Settings that cannot be read were said once already; no count means nothing then.
        if (lHiveFault(HKEY_CURRENT_USER) != 0) {
            vCloseForm();
            return;
        }
        // A number past the last profile is a caller's fault: a box, and the end.
        const long lConfNumber
            = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber).toLongOr(0);
        if (lConfNumber - 1 < ConfNum) {
            pw::MsgBox(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                    + QStringLiteral(" error #432AF1"),
                pw::vbCritical | pw::vbOKOnly, QStringLiteral("ERROR!"));
            vCloseForm();
            return;
        }
        // No profile chosen: the program ends.
        if (ConfNum < 0) {
            vCloseForm();
            return;
        }
        // Topmost before the first show, so the window is mapped once.
        vSetTopmost(true);
        show();
        repaint();
        iAbort = 0;
        const int type = iServerType();
        vSetupColumns(type);
        // The mailbox as the profile's server type reads it; the title names the type.
        const QString strConfName = vntProfileValue(Settings::ConfName, ConfNum).toText();
        const QString strUserName = vntProfileValue(Settings::UserName, ConfNum).toText();
        switch (type) {
        case 0:
            setWindowTitle(windowTitle() + QStringLiteral(" [CDO: ") + strConfName + QStringLiteral("]"));
            vReadCDOBox(strUserName, vntProfileValue(Settings::ExFolderID, ConfNum).toText(), strConfName);
            break;
        case 1:
            setWindowTitle(windowTitle() + QStringLiteral(" [LocalMAPI: ") + strConfName + QStringLiteral("]"));
            vReadLocalMAPIBox(strUserName, QString(), strConfName, false);
            break;
        case 2:
            setWindowTitle(windowTitle() + QStringLiteral(" [RemoteMAPI: ") + strConfName + QStringLiteral("]"));
            vReadLocalMAPIBox(
                strUserName, vntProfileValue(Settings::UserPassword, ConfNum).toText(), strConfName, true);
            break;
        case 3:
            setWindowTitle(windowTitle() + QStringLiteral(" [POP3: ") + strUserName + QStringLiteral("]"));
            strPOP3Server = vntProfileValue(Settings::INetServer, ConfNum).toText();
            strPOP3Port = vntProfileValue(Settings::INetPort, ConfNum).toText();
            strPOP3User = strUserName;
            strPOP3Password = Misc::strDecryptPassword(vntProfileValue(Settings::UserPassword, ConfNum).toText());
            vReadPOP3Box();
            break;
        default:
            vUnloadWaitingBox();
            vCloseForm();
            return;
        }
        // A full read lets the user work on the list.
        if (iAbort != -1 && !m_bStopRequested) {
            vEnableControls(true);
            return;
        }
    } catch (const pw::RuntimeError &) {
        // A start-up step that fails ends the program without a message.
    }
    // A failed read or step, or an end asked for, closes the window.
    vUnloadWaitingBox();
    vCloseForm();
}

int frmMailBoxView::iServerType() const
{
    // An empty or missing value is a CDO profile.
    return vntProfileValue(Settings::EServType, ConfNum).toNumber();
}

void frmMailBoxView::vSetupColumns(int iType)
{
    QStringList headers(iColumnCount);
    if (iType == 0 || iType == 3)
        headers[colDate] = text(frmMailBoxView_strSent);
    else if (iType == 1 || iType == 2)
        headers[colDate] = text(frmMailBoxView_strReceived);
    headers[colFrom] = text(frmMailBoxView_strFrom);
    headers[colSubject] = text(frmMailBoxView_strSubject);
    headers[colSize] = text(frmMailBoxView_strSize);
    lvwDB->setColumnCount(iColumnCount);
    lvwDB->setHeaderLabels(headers);
    const ColumnWidths widths = aiColumnWidths(lvwDB);
    for (int c = 0; c < iColumnCount; ++c)
        lvwDB->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    // The two key columns are there, with no width.
    lvwDB->setColumnHidden(colKey, true);
    lvwDB->setColumnHidden(colDateKey, true);
    lvwDB->headerItem()->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
}

void frmMailBoxView::vEnableControls(bool bEnable)
{
    keyDeleteMail->setEnabled(bEnable);
    keyViewHeader->setEnabled(bEnable);
    keyClose->setEnabled(bEnable);
    lvwDB->setEnabled(bEnable);
    setEnabled(bEnable);
    keyAdd2LL->setEnabled(false);
    keyAdd2SL->setEnabled(false);
    if (!bEnable)
        return;
    if (!productFlag(Settings::UseBlackList))
        return;
    keyAdd2LL->setEnabled(true);
    const QString strSharedFile = productText(Settings::SharedFile);
    keyAdd2SL->setEnabled(
        productFlag(Settings::UseSharedList) && !strSharedFile.isEmpty() && QFileInfo(strSharedFile).isFile());
}

void frmMailBoxView::vCloseForm()
{
    close();
}

void frmMailBoxView::vSetTopmost(bool bTopmost)
{
    if (m_bTopmost == bTopmost && windowFlags().testFlag(Qt::WindowStaysOnTopHint) == bTopmost)
        return;
    m_bTopmost = bTopmost;
    // In place: the native window stays, with its place and the keyboard focus.
    pw::setTopmost(*this, bTopmost);
}

void frmMailBoxView::vShowWaitingBox()
{
    if (!m_waitingBox)
        m_waitingBox = new frmWaitingBox(this);
    m_waitingBox->show();
    m_waitingBox->repaint();
}

void frmMailBoxView::vUnloadWaitingBox()
{
    delete m_waitingBox.data();
}

void frmMailBoxView::vAdvanceAnimation(std::int16_t &iIconFrame)
{
    if (!m_waitingBox)
        return;
    if (iIconFrame > static_cast<int>(m_waitingBox->SleepIcon.size()) - 1)
        iIconFrame = 0;
    m_waitingBox->vShowFrame(iIconFrame);
    m_waitingBox->Image1->repaint();
    ++iIconFrame;
}

void frmMailBoxView::keyDeleteMail_Click()
{
    if (lvwDB->topLevelItemCount() == 0 || lvwDB->selectedItems().isEmpty())
        return;
    vSetTopmost(false);
    if (pw::MsgBox(text(frmMailBoxView_strDeleteWarning), pw::vbYesNo | pw::vbExclamation) != pw::vbYes) {
        vSetTopmost(true);
        return;
    }
    vEnableControls(false);
    try {
        const QString strConfName = vntProfileValue(Settings::ConfName, ConfNum).toText();
        const QString strUserName = vntProfileValue(Settings::UserName, ConfNum).toText();
        switch (iServerType()) {
        case 0: {
            const QString strFolderID = vntProfileValue(Settings::ExFolderID, ConfNum).toText();
            vDeleteCDOBox(strUserName, strFolderID, strConfName);
            vReadCDOBox(strUserName, strFolderID, strConfName);
            break;
        }
        case 1:
            vDeleteLocalMAPIBox(strUserName, QString(), strConfName, false);
            vReadLocalMAPIBox(strUserName, QString(), strConfName, false);
            break;
        case 2: {
            const QString strPassword = vntProfileValue(Settings::UserPassword, ConfNum).toText();
            vDeleteLocalMAPIBox(strUserName, strPassword, strConfName, true);
            vReadLocalMAPIBox(strUserName, strPassword, strConfName, true);
            break;
        }
        case 3:
            vDeletePOP3Box();
            if (iAbort != -1 && !m_bStopRequested)
                vReadPOP3Box();
            break;
        default:
            break;
        }
    } catch (const pw::RuntimeError &) {
        // A profile value changed by hand into something unreadable: the browser closes.
        iAbort = -1;
    }
    vSetTopmost(true);
    vEnableControls(true);
    if (iAbort == -1 || m_bStopRequested) {
        vUnloadWaitingBox();
        vCloseForm();
    }
}

void frmMailBoxView::keyViewHeader_Click()
{
    int type;
    try {
        type = iServerType();
    } catch (const pw::RuntimeError &) {
        return;
    }
    if (type < 0 || type > 3 || lvwDB->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *row = lvwDB->currentItem();
    if (!row)
        return;
    QString strText;
    if (type == 3) {
        // The raw header; bytes that are no UTF-8 become replacement characters.
        strText = QString::fromUtf8(row->data(colKey, Qt::DisplayRole).toByteArray());
    } else {
        strText = (type == 0 ? QStringLiteral("Sent: ") : QStringLiteral("Received: ")) + row->text(colDate)
            + QStringLiteral("\r\nFrom: ") + row->text(colFrom) + QStringLiteral("\r\nSubject: ")
            + row->text(colSubject) + QStringLiteral("\r\nSize: ") + row->text(colSize) + QStringLiteral("\r\nMsgID: ")
            + row->text(colKey);
    }
    frmHeaderView view(this);
    view.txtHeaderView->setPlainText(strText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    view.exec();
    vSetTopmost(true);
}

void frmMailBoxView::lvwDB_ColumnClick(int iColumn)
{
    if (iColumn < 1 || iColumn > iColumnCount)
        return;
    QTreeWidgetItem *header = lvwDB->headerItem();
    for (int c = 1; c <= 5; ++c) {
        const QString t = header->text(c - 1);
        if (c != iColumn && (t.endsWith(QLatin1Char('+')) || t.endsWith(QLatin1Char('-'))))
            header->setText(c - 1, t.chopped(1));
    }
    const QString t = header->text(iColumn - 1);
    if (t.endsWith(QLatin1Char('+'))) {
        m_bSortDescending = true;
        header->setText(iColumn - 1, t.chopped(1) + QLatin1Char('-'));
    } else if (t.endsWith(QLatin1Char('-'))) {
        m_bSortDescending = false;
        header->setText(iColumn - 1, t.chopped(1) + QLatin1Char('+'));
    } else {
        m_bSortDescending = false;
        header->setText(iColumn - 1, t + QLatin1Char('+'));
    }
    m_iSortColumn = iColumn;
    vApplySort();
}

void frmMailBoxView::vApplySort()
{
    if (m_iSortColumn == 0)
        return;
    const int key = m_iSortColumn == 2 ? colDateKey : m_iSortColumn - 1;
    QTreeWidgetItem *current = lvwDB->currentItem();
    QList<QTreeWidgetItem *> rows = lvwDB->invisibleRootItem()->takeChildren();
    const bool descending = m_bSortDescending;
    // Keys taken once per row, not once per comparison.
    if (key == colDateKey) {
        // The date key is a number: compared as one, so no digit count matters.
        std::vector<std::pair<double, QTreeWidgetItem *>> keyed;
        keyed.reserve(static_cast<std::size_t>(rows.size()));
        for (QTreeWidgetItem *row : rows)
            keyed.emplace_back(row->text(colDateKey).toDouble(), row);
        std::stable_sort(keyed.begin(), keyed.end(),
            [descending](const auto &a, const auto &b) { return descending ? b.first < a.first : a.first < b.first; });
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i] = keyed[static_cast<std::size_t>(i)].second;
    } else {
        std::vector<std::pair<QString, QTreeWidgetItem *>> keyed;
        keyed.reserve(static_cast<std::size_t>(rows.size()));
        for (QTreeWidgetItem *row : rows)
            keyed.emplace_back(row->text(key).toCaseFolded(), row);
        std::stable_sort(keyed.begin(), keyed.end(),
            [descending](const auto &a, const auto &b) { return descending ? b.first < a.first : a.first < b.first; });
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i] = keyed[static_cast<std::size_t>(i)].second;
    }
    lvwDB->invisibleRootItem()->addChildren(rows);
    if (current)
        lvwDB->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void frmMailBoxView::keyClose_Click()
{
    vCloseForm();
}

void frmMailBoxView::keyAdd2LL_Click()
{
    bAddToLL = true;
    vShowAddDialog();
}

void frmMailBoxView::keyAdd2SL_Click()
{
    bAddToLL = false;
    vShowAddDialog();
}

void frmMailBoxView::vShowAddDialog()
{
    // One dialog at a time: it keeps the target and the row it was opened for.
    if (m_editItem) {
        m_editItem->raise();
        m_editItem->activateWindow();
        return;
    }
    m_editItem = new frmEditItem(*this);
    m_editItem->setAttribute(Qt::WA_DeleteOnClose);
    m_editItem->show();
}

void frmMailBoxView::vEndRequested()
{
    m_bStopRequested = true;
    // The open question answers first (changing nothing) and a dialog closes as
    // Cancel; a running read or delete ends at its next reply and closes the window
    // itself.
    pw::closeWindowsAfterDialogs(this, [this] {
        if (!m_bBusy)
            QApplication::closeAllWindows();
    });
}

void frmMailBoxView::vHelp()
{
    pw::openHelp(m_strHelpFile, HelpContextID);
}

void frmMailBoxView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int W = twips(width());
    const int H = twips(height());
    const int top = H - 120 - 372;
    keyClose->setGeometry(px(W - 120 - 1800), px(top), px(1800), px(372));
    keyViewHeader->setGeometry(px(W - 240 - 1800 - 372), px(top), px(372), px(372));
    keyDeleteMail->setGeometry(px(W - 360 - 1800 - 744), px(top), px(372), px(372));
    keyAdd2SL->setGeometry(px(W - 480 - 1800 - 1116), px(top), px(372), px(372));
    keyAdd2LL->setGeometry(px(W - 600 - 1800 - 1488), px(top), px(372), px(372));
    if (W - 240 > 121 && H - 360 - 372 > 121)
        lvwDB->setGeometry(px(120), px(120), px(W - 240), px(H - 732));
}

void frmMailBoxView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        vCloseForm();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        vHelp();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool frmMailBoxView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (watched != keyAdd2LL && watched != keyAdd2SL)
            vCloseForm();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMailBoxView::closeEvent(QCloseEvent *event)
{
    if (m_bBusy) {
        // The session first ends at a reply boundary; the window closes after it.
        m_bStopRequested = true;
        event->ignore();
        return;
    }
    if (m_editItem)
        m_editItem->close();
    modWndHook::vUnhookWindow();
    QWidget::closeEvent(event);
}

std::int32_t frmMailBoxView::lGetMailSize(const QByteArray &line)
{
    const qsizetype blank = line.indexOf(' ');
    const QByteArray size = blank < 0 ? line : line.mid(blank + 1);
    return RegValue::text(QString::fromLatin1(size)).toLong();
}

QString frmMailBoxView::strSizeText(qint64 size)
{
    return QString::number(size).rightJustified(9, QLatin1Char(' '));
}

double frmMailBoxView::dSerialDate(const QDateTime &value)
{
    static const qint64 kDayZero = QDate(1899, 12, 30).toJulianDay();
    const QDate date = modPOP3Header::isZeroDate(value) || !value.date().isValid() ? QDate(1899, 12, 30) : value.date();
    return static_cast<double>(date.toJulianDay() - kDayZero) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

QString frmMailBoxView::strSerialText(double serial)
{
    return QString::number(serial, 'g', 15);
}

} // namespace boxglance

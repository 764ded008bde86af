// The pop-up's icon timer and alarm, its two buttons and its unload.
#include "popup/TMPview.h"

#include "common/Settings.h"
#include "common/modKnownIDs.h"
#include "common/modRegistryAccess.h"
#include "platform/sound/Sound.h"
#include "popup/TMPviewSettings.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using namespace modRegistryAccess;

namespace newmailpane {

using namespace TMPviewSettings;

namespace {

constexpr int kPlayTries = 4;

} // namespace

void TMPview::IconTimer_ThatTime()
{
    if (m_iIconIndex >= static_cast<std::int16_t>(NewIcon.size()))
        m_iIconIndex = 0;
    setWindowIcon(NewIcon[static_cast<std::size_t>(m_iIconIndex)]);
    ++m_iIconIndex;

    // The sound settings are read at every alarm, so a change counts at the next one.
    if (m_iTickCount == 0 && bFlag(vntProfileValue(Settings::Alarm, iProfNum))) {
        if (bFlag(vntProfileValue(Settings::SoundOptionA, iProfNum)))
            pw::sound::beep();
        if (bFlag(vntProfileValue(Settings::SoundOptionB, iProfNum)))
            Play(strText(vntProfileValue(Settings::WavName, iProfNum)));
    }
    ++m_iTickCount;
    if (m_iTickCount >= iAlarmInterval)
        m_iTickCount = 0;
}

void TMPview::Play(const QString &strWAV)
{
    // The pauses hold the window: nothing else runs until the sound is done.
    for (int i = 0; i < kPlayTries; ++i) {
        if (pw::sound::playWaveFile(strWAV))
            return;
        QThread::msleep(static_cast<unsigned long>(playPause.count()));
    }
}

void TMPview::keyRunEMail_Click()
{
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::RunClnt, iProfNum),
        QStringLiteral("1"), REG_SZ);
    keyClose_Click();
}

void TMPview::keyClose_Click()
{
    close();
}

void TMPview::keyPressEvent(QKeyEvent *event)
{
    // Esc is Close; while the list loads Close is disabled, and so is Esc.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (keyClose->isEnabled())
            keyClose->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMPview::closeEvent(QCloseEvent *event)
{
    if (!m_bUnloaded) {
        m_bUnloaded = true;
        if (IconTimer)
            IconTimer->stop();
        vSaveShownIDs();
    }
    event->accept();
}

void TMPview::vSaveShownIDs()
{
    hide();
    if (iNumber(vntProfileValue(Settings::CheckMode, iProfNum)) != 1)
        return;
    const QString strKnown = strText(vntProfileValue(Settings::TMPStorageBis, iProfNum));
    if (strKnown.isEmpty())
        return;
    QStringList ids;
    for (int r = 1; r <= mailModel()->rowCount() && iIDCol > 0; ++r)
        ids.append(mailModel()->strCellText(r, iIDCol));
    // A file that cannot be written loses the identifiers; the window closes anyway.
    modKnownIDs::bAppendKnownIDs(strKnown, ids);
}

} // namespace newmailpane

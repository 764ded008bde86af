// The waiting box: two lines of text and an animated picture, shown while a reader
// or a deleter works.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QTimer;

namespace boxglance {

class frmWaitingBox : public QWidget {
    Q_OBJECT
public:
    explicit frmWaitingBox(QWidget *owner = nullptr);
    ~frmWaitingBox() override;

    // One tick: the next frame.
    void IconTimer_ThatTime();
    // Shows frame iFrame of SleepIcon (the Exchange readers advance it themselves).
    void vShowFrame(int iFrame);
    int iShownFrame() const { return m_iShownFrame; }

    QFrame *frmFrame = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *lblWaitingMsg = nullptr;
    std::array<QPixmap, 7> SleepIcon;
    QTimer *IconTimer = nullptr;

private:
    std::int16_t m_iFrame = 0;
    int m_iShownFrame = -1;
};

} // namespace boxglance

// The small waiting window shown over the caller while the folder picker connects and
// reads the folder tree; a little animation runs in it.
#pragma once

#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QTimer;

namespace setupdesk {

class frmExchangeConnect : public QWidget {
    Q_OBJECT

public:
    explicit frmExchangeConnect(QWidget *owner);
    ~frmExchangeConnect() override;

    // Centres the window on its owner, starts the animation, enters the topmost band.
    void Form_Load();
    // Stops the animation and leaves the topmost band.
    void Form_Unload();

    QLabel *lblMessageA() const { return m_lblMessageA; }
    int frameCounter() const { return m_iFrame; }
    bool isAnimating() const;

private:
    void IconTimer_ThatTime();

    QWidget *m_owner;
    QGroupBox *m_Frame1 = nullptr;
    QLabel *m_lblMessageA = nullptr;
    QLabel *m_Image1 = nullptr;
    std::array<QPixmap, 7> m_SleepIcon;
    QTimer *m_IconTimer = nullptr;
    int m_iFrame = 0;
};

} // namespace setupdesk

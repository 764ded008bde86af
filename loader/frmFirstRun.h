// The first-launch window: offers to run the configuration program while no
// profile exists.
#pragma once

#include "loader/modLoader.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace startgate {

class frmFirstRun : public QDialog {
    Q_OBJECT

public:
    explicit frmFirstRun(QWidget *parent = nullptr);

    QCheckBox *cbStopNotify() const { return m_cbStopNotify; }
    QPushButton *keyYes() const { return m_keyYes; }
    QPushButton *keyCancel() const { return m_keyCancel; }
    QLabel *lblAttention() const { return m_lblAttention; }
    QLabel *lblMessage() const { return m_lblMessage; }
    const QString &helpFile() const { return m_helpFile; }

    // An end signal: the answer that changes nothing ("No"), also while the
    // configuration program runs (the loader stops waiting for it).
    void vEnd();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private Q_SLOTS:
    void cbStopNotify_Click();
    void keyCancel_Click();
    void keyYes_Click();

private:
    QLabel *shadowedLabel(const QString &text, const QColor &colour, int pointSize, QRect front, QRect back);

    QLabel *m_lblAttention = nullptr;
    QLabel *m_lblMessage = nullptr;
    QCheckBox *m_cbStopNotify = nullptr;
    QPushButton *m_keyYes = nullptr;
    QPushButton *m_keyCancel = nullptr;
    QString m_helpFile;
    bool m_bEnded = false;
};

} // namespace startgate

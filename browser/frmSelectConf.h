// The profile chooser: the user picks the profile to browse when the command line
// names none. It decides at its load; with one profile or none it is never shown.
#pragma once

#include <QDialog>
#include <cstdint>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace boxglance {

class frmSelectConf : public QDialog {
    Q_OBJECT
public:
    // ConfNum: the browser's profile number, which the chooser sets.
    frmSelectConf(std::int16_t &ConfNum, QWidget *owner = nullptr);

    // Fills the list; false when the choice was made without the user (one profile or
    // none), so there is nothing to show.
    bool Form_Load();

    void keyOK_Click();
    void keyCancel_Click();

    QFrame *Frame1 = nullptr;
    QLabel *lblSelectConf = nullptr;
    QComboBox *cbSelectConf = nullptr;
    QPushButton *keyCancel = nullptr;
    QPushButton *keyOK = nullptr;

protected:
    void reject() override;

private:
    std::int16_t &m_ConfNum;
};

} // namespace boxglance

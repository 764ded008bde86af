// The record dialog: one black-list record typed or changed, straight into the
// window's chosen list.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace shunbook {

class frmBlackList;

class frmEditItem : public QDialog {
    Q_OBJECT
public:
    explicit frmEditItem(frmBlackList &owner);

    // The dialog's Load: captions, the chosen record for an edit, the focus.
    void Form_Load();

public Q_SLOTS:
    void keyAdd_Click();
    void keyCancel_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Whether the boxes make a rule (not both empty); Enter is enabled only then.
    bool bHoldsRule() const;
    void vEnableEnter();

    frmBlackList &m_owner;
    QLabel *lblEMail = nullptr;
    QLineEdit *txtEMail = nullptr;
    QLabel *lblSubject = nullptr;
    QLineEdit *txtSubject = nullptr;
    QPushButton *keyAdd = nullptr;
    QPushButton *keyCancel = nullptr;
};

} // namespace shunbook

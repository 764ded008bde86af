// The dialog that adds the sender and subject of the current message as a record of
// the local black list or of the shared list file. Its target and its fields are
// fixed when it is built; it is not modal.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace boxglance {

class frmMailBoxView;

class frmEditItem : public QDialog {
    Q_OBJECT
public:
    explicit frmEditItem(frmMailBoxView &owner);

    bool bAddToLL() const { return m_bAddToLL; }

    void keyAdd_Click();
    void keyCancel_Click();

    // The record count of the shared file, -1 when it cannot be read.
    long lCalculateSharedListRecords();
    // Appends the dialog's record to the shared file (or writes the file's content
    // when it holds no record) and shows the outcome.
    void AddToSharedList();

    // The sender's address of a row, taken as the checkers' black-list test takes it:
    // the address in the last angle brackets (see modCheckBlackList::strExtractAddress).
    static QString strSenderAddress(const QTreeWidgetItem &row);
    // Every blank replaced by " & ".
    static QString strSubjectToPattern(const QString &strSubject);

    QLabel *lblEMail = nullptr;
    QLineEdit *txtEMail = nullptr;
    QLabel *lblSubject = nullptr;
    QLineEdit *txtSubject = nullptr;
    QPushButton *keyAdd = nullptr;
    QPushButton *keyCancel = nullptr;

private:
    // Whether the fields make a rule (not both empty); Enter is enabled only then.
    bool bHoldsRule() const;
    void vEnableEnter();
    void vAddToLocalList();
    void vBox(const QString &strText, int iIcon);
    // The fields' texts as they are stored: lower case, line breaks as blanks.
    QString strTakenEMail() const;
    QString strTakenSubject() const;

    bool m_bAddToLL;
};

} // namespace boxglance

// The profile picker: the mail profiles (Exchange server types) or the Internet mail
// accounts (POP3) to choose from; the choice goes into the caller's fields.
#pragma once

#include <QDialog>
#include <QStringList>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace setupdesk {

class frmSelectProfile : public QDialog {
    Q_OBJECT

public:
    explicit frmSelectProfile(QWidget *parent = nullptr);

    // Sets the list mode and lists afresh.
    void Form_Load();
    void keySelect_Click();
    void keyCancel_Click();

    int listMode() const { return m_iListMode; }
    const QStringList &accountIds() const { return m_astrAccountIds; }

private:
    void vListMapiProfiles();
    void vListAccounts();

    int m_iListMode = -1;
    QStringList m_astrAccountIds;
    QGroupBox *m_frmProfiles = nullptr;
    QListWidget *m_lstProfiles = nullptr;
    QLabel *m_lblStdProftext = nullptr;
    QLabel *m_lblStdProf = nullptr;
    QPushButton *m_keySelect = nullptr;
    QPushButton *m_keyCancel = nullptr;
};

} // namespace setupdesk

// The black-list editor's window: the local list from the registry and the shared list
// from its file, each with Add, Edit and Delete, dragging between them, the two
// switches of the black lists and the shared file's name. Closing saves both lists.
#pragma once

#include "blacklist/BlackListMessages.h"
#include "blacklist/SharedListFile.h"
#include "common/modCheckBlackList.h"
#include "platform/core/RegistryFolderLock.h"
#include "widgets/FilePicker.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace shunbook {

class BlackListView;

class frmBlackList : public QWidget {
    Q_OBJECT
public:
    // The window's help context.
    static constexpr int kHelpContextId = 21290;

    explicit frmBlackList(std::unique_ptr<pw::FilePicker> picker = pw::makeQtFilePicker(pw::FileChoice::AnyName),
        QWidget *parent = nullptr);
    ~frmBlackList() override;

    // The load sequence; shows the window.
    void Form_Load();

    // Read by the record dialog.
    int iLVIndex = 0; // 0: the local list, else the shared list
    bool bEditMode = false;
    BlackListView *lvList(int index) const;
    const BlackListMessages::BlackListTable &messages() const { return m_messages; }

    // True while the shared file is held read-only because its lock could not be had.
    bool bReadOnly = false;
    // True when the local list's edit lock was not this editor's at load (another editor
    // held it, or it could be neither taken nor tested): the local list is shown
    // read-only for the whole run and never written.
    bool bLocalReadOnly() const { return m_bLocalReadOnly; }
    // The name of that lock in the registry folder.
    static constexpr const char *kLocalListLockName = "LocalBlackList";
    const SharedListFile &sharedFile() const { return m_sharedFile; }
    const QString &helpFile() const { return m_strHelpFile; }

    // How a drag is carried out once the pointer moves; tests replace it.
    std::function<void(BlackListView *source)> beginDrag;

public Q_SLOTS:
    void keyAdd_Click(int index);
    void keyEdit_Click(int index);
    void keyDel_Click(int index);
    void keyClose_Click();
    void keySelectFile_Click();
    void cbUseBlackList_Click();
    void cbUseSharedList_Click();
    void txtSharedFile_LostFocus();
    void lv_DblClick(int index);
    void lv_MouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    void lv_DragDrop(int index);

public:
    void vEnableLists(bool bUse);
    void vArrangeSharedFrame();
    void vSetCaptions();
    void vSortLists();
    void vUnsortLists();

    void LoadLocalList();
    // The registry's status of the save (ERROR_SUCCESS also when nothing was written).
    long SaveLocalList();
    void LoadSharedList();
    // Writes the shared file and the settings; the registry's status of the settings,
    // and in strFailedValue the value it refused.
    long SaveSharedList(QString &strFailedValue);

    // An end signal: the window closes whatever its save meets.
    void vEndRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void vBuildControls();
    void vSetTopmost(bool bTopmost);
    void vCentre();
    QString strRecordText(const QString &strQuestion, const BlackListView *list, int row) const;
    int iAsk(const QString &strQuestion, const BlackListView *list, int row);
    // BL_LockedWarning, with the system's reason on a line of its own when one is given.
    void vShowLockedWarning(const QString &strReason = {});
    void vShowWarning(const QString &strText);
    void vTakeLocalListLock();
    bool bListReadOnly(int index) const;
    QString strPickFile();
    // Saves; whether the window may close. False when the registry refused the local
    // list or the settings (said in a box) for the first time and no end was asked for:
    // the window then stays open, with nothing it shows lost.
    bool Form_Unload();

    // Storage of the shared list.
    void vOpenSharedFile(const QString &strFile, int iMode);
    void vUseSharedFile(const QString &strFile);
    bool bTakeLockAndReload(const QString &strFile);
    void vShowSharedRecords(
        const QString &strFile, const std::vector<modCheckBlackList::BlackListRecord> &records, bool bUnderLock);
    void vTellWhyReadOnly(const QString &strFile, const modCheckBlackList::SharedListReading &reading);
    QString strReadOnlyReason(const QString &strFile, const modCheckBlackList::SharedListReading &reading) const;
    // Says what was found beside the shared file and not used, once per run.
    void vTellJournal(const QString &strFile, const pw::JournalReport &report);
    // Before a rewrite: when the file held is no longer the one at its name, takes the
    // lock on the file there and merges the list's changes into its records. False when
    // nothing may be written (said in a box); strNotice then says what was done.
    bool bFollowFileAtName(std::vector<modCheckBlackList::BlackListRecord> &records, QString &strNotice);
    bool bWriteSharedFile();

    BlackListMessages::BlackListTable m_messages;
    std::unique_ptr<pw::FilePicker> m_picker;
    QString m_strHelpFile;

    QCheckBox *cbUseBlackList = nullptr;
    QGroupBox *frmLocalList = nullptr;
    BlackListView *lvLocalList = nullptr;
    QLineEdit *txtLocalList = nullptr;
    std::array<QPushButton *, 2> keyAdd{};
    std::array<QPushButton *, 2> keyDel{};
    std::array<QPushButton *, 2> keyEdit{};
    QPushButton *keyClose = nullptr;
    QCheckBox *cbUseSharedList = nullptr;
    QGroupBox *frmSharedList = nullptr;
    QLabel *lblSharedListFile = nullptr;
    QLineEdit *txtSharedFile = nullptr;
    QToolButton *keySelectFile = nullptr;
    BlackListView *lvSharedList = nullptr;
    QLineEdit *txtSharedList = nullptr;
    QLabel *lblObjectMove = nullptr;

    // The drag.
    int iDragIndex = -1;
    int iDragSource = 0; // 1 the local list, 2 the shared list
    bool bCopyMode = false;

    SharedListFile m_sharedFile;
    // The file whose records the shared list shows ("" when it shows none of a file),
    // whether they were read (or written) under the lock still held, and whether the
    // list changed since.
    QString m_strShownFile;
    bool m_bShownUnderLock = false;
    bool m_bSharedChanged = false;
    // Records typed while no file was named, not yet in a list held under the lock.
    std::vector<modCheckBlackList::BlackListRecord> m_typedRecords;
    // The records last read from (or written to) the file under the lock: what the
    // list's changes are measured against when another file took its place.
    std::vector<modCheckBlackList::BlackListRecord> m_loadedShared;
    // The file whose read-only reason was told.
    QString m_strToldReadOnly;
    // Journals told of, and files told to be written without a journal.
    QStringList m_astrToldJournals;
    QStringList m_astrToldNotCrashSafe;
    // The local records the window read: others found above this count at close were
    // added meanwhile by another program.
    long m_lLoadedLocalCount = 0;
    std::optional<pw::RegistryFolderLock> m_localListLock;
    bool m_bLocalReadOnly = false;
    bool m_bLoading = false;
    bool m_bUnloaded = false;
    bool m_bEnding = false;
    bool m_bSaveRefused = false; // a close before this one met a refused save
};

} // namespace shunbook

// Where the pickers of setupdesk read the profile name and put their choice: the
// configuration window, or the profile wizard while it has a picker open
// (frmMain::iCalledFromWizard == 1). Both windows implement this interface; the wizard
// registers itself with setWizardTarget() while it is open.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace setupdesk {

class PickerTarget {
public:
    virtual ~PickerTarget() = default;
    // The window itself (owner of the folder picker's waiting window).
    virtual QWidget *targetWindow() = 0;
    // The profile name field: the profile picker writes into it, the folder picker
    // logs on with its text.
    virtual QLineEdit *txtUserName() = 0;
    // The folder name field and the folder identity beside it.
    virtual QLineEdit *txtExFolder() = 0;
    virtual void setExFolderID(const QString &strID) = 0;
};

namespace PickerTargets {

// The wizard's target while it is open; nullptr when none.
void setWizardTarget(PickerTarget *target);
PickerTarget *wizardTarget();
// The configuration window's target (set by the window while it lives).
void setConfigTarget(PickerTarget *target);
PickerTarget *configTarget();
// The caller of a picker: the wizard when iCalledFromWizard is 1, else the window.
PickerTarget *caller();

} // namespace PickerTargets

} // namespace setupdesk

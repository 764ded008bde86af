/*
 * Remembers the two windows a picker can report to and chooses between them; the pointers are not
 * owned, so a window must clear its own before it dies.
 */
#include "config/PickerTarget.h"

#include "config/frmMain.h"

namespace setupdesk {

namespace PickerTargets {

namespace {
PickerTarget *g_wizard = nullptr;
PickerTarget *g_config = nullptr;
} // namespace

void setWizardTarget(PickerTarget *target)
{
    g_wizard = target;
}

PickerTarget *wizardTarget()
{
    return g_wizard;
}

void setConfigTarget(PickerTarget *target)
{
    g_config = target;
}

PickerTarget *configTarget()
{
    return g_config;
}

PickerTarget *caller()
{
    // Without a registered wizard the configuration window is used even if the flag is 1; the
    // result is null when that is unset too.
    return frmMain::iCalledFromWizard == 1 && g_wizard ? g_wizard : g_config;
}

} // namespace PickerTargets

} // namespace setupdesk

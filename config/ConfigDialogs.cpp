/*
 * Keeps one file picker for the whole program in a function-local static built on first use;
 * binding another swaps it in and hands the old one to the caller, who then owns it.
 */
#include "config/ConfigDialogs.h"

namespace setupdesk {

namespace ConfigDialogs {

namespace {

std::unique_ptr<pw::FilePicker> &pickerSlot()
{
    static std::unique_ptr<pw::FilePicker> picker = pw::makeQtFilePicker(pw::FileChoice::Existing);
    return picker;
}

} // namespace

std::unique_ptr<pw::FilePicker> setFilePicker(std::unique_ptr<pw::FilePicker> picker)
{
    // Null rebinds the Qt picker, so filePicker() still has an object to dereference.
    if (!picker)
        picker = pw::makeQtFilePicker(pw::FileChoice::Existing);
    std::swap(picker, pickerSlot());
    return picker;
}

pw::FilePicker &filePicker()
{
    return *pickerSlot();
}

} // namespace ConfigDialogs

} // namespace setupdesk

// The file-open dialog of setupdesk, bound program-wide so tests can answer it the way
// the message boxes are answered.
#pragma once

#include "widgets/FilePicker.h"

#include <memory>

namespace setupdesk {

namespace ConfigDialogs {

// The program-wide picker (an existing file through QFileDialog until another is bound);
// returns the one bound before.
std::unique_ptr<pw::FilePicker> setFilePicker(std::unique_ptr<pw::FilePicker> picker);
pw::FilePicker &filePicker();

} // namespace ConfigDialogs

} // namespace setupdesk

// Edit boxes that hold a stored value whole. A line edit cuts its text at 32,767
// characters by default, and a save would then write the cut text back without a word;
// the suite's text boxes have no limit, so what was read is what is saved unless the
// user edits it.
#pragma once

class QWidget;

namespace pw {

// Lifts the limit of every line edit in the window (and its dialogs' boxes made so far).
void holdWholeTexts(QWidget &window);

} // namespace pw

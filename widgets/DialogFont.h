// The classic 8-point dialog font that the suite's twips layouts were drawn for: in the
// desktop's larger default font texts would not fit their controls.
#pragma once

class QFont;
class QWidget;

namespace pw {

// The desktop's font family at 8.25 points.
QFont classicDialogFont();

// Sets the classic dialog font on a window; its children inherit it.
void useClassicDialogFont(QWidget *window);

// The face of list cells: the dialog family at 8 points, narrowed (semi-condensed) as the
// classic narrow face was, so a date with its time and an address fit their columns.
QFont condensedCellFont();

} // namespace pw

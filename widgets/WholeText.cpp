/*
 * Lifts the length limit of existing line edits; boxes added later keep Qt's default.
 */
#include "widgets/WholeText.h"

#include <QLineEdit>
#include <limits>

namespace pw {

void holdWholeTexts(QWidget &window)
{
    for (QLineEdit *box : window.findChildren<QLineEdit *>())
        box->setMaxLength(std::numeric_limits<int>::max());
}

} // namespace pw

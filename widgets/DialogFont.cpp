/*
 * Derives its fonts from the application's current font, so the family follows the desktop while
 * size and width are set here.
 */
#include "DialogFont.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace pw {

QFont classicDialogFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    return font;
}

void useClassicDialogFont(QWidget *window)
{
    window->setFont(classicDialogFont());
}

QFont condensedCellFont()
{
    QFont font = classicDialogFont();
    // Replaces the 8.25 points taken over from the dialog font.
    font.setPointSize(8);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

} // namespace pw

/*
 * Builds a fixed-style text dialog without a layout: the constructor makes the children and sets
 * size and place, and resizeEvent positions them from then on. The text box starts empty; the
 * caller fills it before running the dialog. Measures are in twips, converted by px and twips.
 */
#include "browser/frmHeaderView.h"

#include "browser/BrowserMessages.h"
#include "widgets/DialogFont.h"
#include "widgets/Twips.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>

using pw::px;
using pw::twips;

namespace boxglance {

using namespace BrowserMessages;

frmHeaderView::frmHeaderView(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmHeaderView"));
    pw::useClassicDialogFont(this);
    setWindowTitle(text(frmHeaderView_strFormName));
    setSizeGripEnabled(true);

    txtHeaderView = new QPlainTextEdit(this);
    txtHeaderView->setObjectName(QStringLiteral("txtHeaderView"));
    txtHeaderView->setReadOnly(true);
    // Long header lines stay whole and are reached by scrolling sideways.
    txtHeaderView->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtHeaderView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtHeaderView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = txtHeaderView->palette();
    palette.setColor(QPalette::Base, QColor(224, 224, 224));
    txtHeaderView->setPalette(palette);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The dialog has its own size grip, so the bar shows none.
    StatusBar1->setSizeGripEnabled(false);

    resize(px(6936), px(5208));
    // Needs the resize above, as half the window's size is subtracted from the screen's centre.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmHeaderView::vCloseForm()
{
    close();
}

void frmHeaderView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = twips(width());
    const int h = twips(height());
    StatusBar1->setGeometry(0, height() - px(252), width(), px(252));
    StatusBar1->raise();
    // Smaller windows leave the text box's geometry as it was, so its size never turns negative:
    // width must exceed 361 twips and height 853.
    if (w - 240 > 121 && h - 360 - 372 > 121)
        txtHeaderView->setGeometry(px(120), px(120), px(w - 240), px(h - 240));
}

} // namespace boxglance

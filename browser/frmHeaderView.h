// The header view: one message's header, read-only, sized with the window.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QStatusBar;

namespace boxglance {

class frmHeaderView : public QDialog {
    Q_OBJECT
public:
    explicit frmHeaderView(QWidget *parent = nullptr);

    void vCloseForm();

    QPlainTextEdit *txtHeaderView = nullptr;
    QStatusBar *StatusBar1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace boxglance

/*
 * Sends box requests to one presenter that the whole program shares. MsgBox fills in an empty
 * title, fetches the bound presenter and gives back its answer; until a program binds another,
 * that presenter prints to standard error and answers from the style alone. The mutex guards the
 * slot, not the time a box is open.
 */
#include "platform/boxes/MessageBox.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>
#include <mutex>

namespace pw {

namespace {

std::mutex presenterMutex;

std::unique_ptr<MessageBoxPresenter> &presenterSlot()
{
    static std::unique_ptr<MessageBoxPresenter> slot = std::make_unique<HeadlessMessageBoxPresenter>();
    return slot;
}

} // namespace

std::unique_ptr<MessageBoxPresenter> setMessageBoxPresenter(std::unique_ptr<MessageBoxPresenter> presenter)
{
    std::lock_guard lock(presenterMutex);
    if (!presenter)
        presenter = std::make_unique<HeadlessMessageBoxPresenter>();
    // After the swap the parameter holds the former presenter, so the return hands its ownership
    // to the caller.
    presenterSlot().swap(presenter);
    return presenter;
}

int MsgBox(const QString &prompt, int style, const QString &title)
{
    QString shownTitle = title;
    if (shownTitle.isEmpty())
        shownTitle = QCoreApplication::applicationName();
    // The pointer is only borrowed and show() runs outside the lock, so a rebinding need not wait
    // for an open box; the replaced presenter has to live until that box closes.
    MessageBoxPresenter *presenter = nullptr;
    {
        std::lock_guard lock(presenterMutex);
        presenter = presenterSlot().get();
    }
    return presenter->show(prompt, style, shownTitle);
}

int defaultAnswer(int style)
{
    const int buttons = style & 7;
    const int defaultIndex = (style & 0x300) >> 8; // 0, 1 or 2
    // Rows are button sets, columns default buttons: 4 + 256 picks row 4, column 1, vbNo.
    static const int answers[6][3] = {
        {vbOK, vbOK, vbOK},
        {vbOK, vbCancel, vbOK},
        {vbAbort, vbRetry, vbIgnore},
        {vbYes, vbNo, vbCancel},
        {vbYes, vbNo, vbYes},
        {vbRetry, vbCancel, vbRetry},
    };
    if (buttons > 5)
        return vbOK;
    return answers[buttons][defaultIndex];
}

int endedAnswer(int style)
{
    // The mask drops the icon: 36 (vbYesNo + vbQuestion) leaves 4, so vbEnded.
    return (style & 7) == vbOKOnly ? vbOK : vbEnded;
}

int HeadlessMessageBoxPresenter::show(const QString &prompt, int style, const QString &title)
{
    // Boxes put LF before CR; a terminal wants plain line feeds.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\n\r|\r|\n"));
    QString text = prompt;
    text.replace(lineBreaks, QStringLiteral("\n"));
    const QByteArray line = (title + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    return endedAnswer(style);
}

} // namespace pw

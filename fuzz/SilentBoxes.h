// Boxes raised under fuzzing have nobody to answer them: each gets its default answer.
#pragma once

#include "platform/boxes/MessageBox.h"

#include <memory>

namespace fuzzing {

class SilentBoxes : public pw::MessageBoxPresenter {
public:
    int show(const QString &, int style, const QString &) override { return pw::defaultAnswer(style); }
};

// Binds the silent presenter once, on the first call.
inline void silenceBoxes()
{
    static const bool bound = [] {
        pw::setMessageBoxPresenter(std::make_unique<SilentBoxes>());
        return true;
    }();
    (void)bound;
}

} // namespace fuzzing

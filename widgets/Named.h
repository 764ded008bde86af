// A control given the name a form knows it by, in the expression that makes it.
#pragma once

#include <QString>

namespace pw {

template <typename W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace pw

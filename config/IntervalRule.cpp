#include "config/IntervalRule.h"

#include "common/RegValue.h"
#include "platform/core/RuntimeError.h"

#include <QLineEdit>

namespace setupdesk {

void vApplyIntervalRule(QLineEdit *box)
{
    bool keep = false;
    try {
        keep = RegValue::text(box->text()).toNumber() > 30;
    } catch (const pw::RuntimeError &) {
        keep = false; // no number, or beyond the 16-bit range
    }
    if (!keep)
        box->setText(QStringLiteral("30"));
}

} // namespace setupdesk

// xchgsentry's hidden form: it only carries the two simple-MAPI controls. It is
// loaded once before the run's loop and unloaded after it; unloading ends a session
// that a failed check left signed on.
#pragma once

#include "platform/mailstore/MailStoreSimpleMapi.h"

namespace xchgsentry {

namespace modMAPICheck {

struct frmSMAPI {
    pw::smapi::MAPISession objMAPISess;
    pw::smapi::MAPIMessages objMAPIMess;
};

} // namespace modMAPICheck

} // namespace xchgsentry

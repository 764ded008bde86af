// The browser's hidden form that carries the two simple-MAPI controls; it stays
// loaded from one read to the next and is unloaded by a delete or a failure.
#pragma once

#include "platform/mailstore/MailStoreSimpleMapi.h"

namespace boxglance {

struct frmSMAPI {
    pw::smapi::MAPISession objMAPISess;
    pw::smapi::MAPIMessages objMAPIMess;
};

} // namespace boxglance

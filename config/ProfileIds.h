// The identifiers of new profiles: LastID is the next one to hand out, and it only
// grows. The configuration window and the wizard both take theirs here.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace setupdesk {

namespace ProfileIds {

// The ProfileID a new profile takes: LastID as stored (a value that is no number
// counts as 0); none when LastID has reached its limit, 2147483647, or lies beyond it,
// since the next one could not be stored.
std::optional<std::int32_t> nextProfileID();

// LastID to store once a profile has taken id.
QString strLastIDAfter(std::int32_t id);

// The box that refuses a new profile when there is no identifier left.
QString strNoIDLeft();

} // namespace ProfileIds

} // namespace setupdesk

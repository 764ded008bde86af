// The system's time-zone information as the Windows call gives it, taken from the C
// library's local time (TZ, /etc/localtime).
//
// Biases are minutes with the Windows sign: UTC = local standard time + Bias, and in
// daylight time UTC = local time + Bias + DaylightBias. A zone without daylight saving
// time is always in standard time (DaylightBias 0), never "unknown".
#pragma once

#include <QString>
#include <ctime>

namespace pw {

enum TimeZoneId : unsigned {
    TIME_ZONE_ID_UNKNOWN = 0,
    TIME_ZONE_ID_STANDARD = 1,
    TIME_ZONE_ID_DAYLIGHT = 2,
    TIME_ZONE_ID_INVALID = 0xFFFFFFFFu,
};

struct TimeZoneInformation {
    long Bias = 0;
    QString StandardName;
    long StandardBias = 0;
    QString DaylightName;
    long DaylightBias = 0;
};

// Fills info for the present moment and returns which time is in force
// (TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT; TIME_ZONE_ID_INVALID when the C library
// cannot tell the local time).
unsigned GetTimeZoneInformation(TimeZoneInformation &info);

// The same for another moment.
unsigned GetTimeZoneInformationAt(std::time_t when, TimeZoneInformation &info);

} // namespace pw

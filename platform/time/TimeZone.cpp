#include "platform/time/TimeZone.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace pw {

namespace {

struct Offset {
    long seconds; // east of UTC
    QString name;
};

// The zone's offsets in standard and in daylight time nearest to a moment: the C library
// tells only the offset in force, so look around it over a year either side.
void nearestOffsets(std::time_t when, std::optional<Offset> &standard, std::optional<Offset> &daylight)
{
    constexpr std::time_t step = 14 * 86400;
    for (int k = 0; k <= 27 && !(standard && daylight); ++k) {
        for (const int sign : {1, -1}) {
            if (k == 0 && sign < 0)
                continue;
            const std::time_t t = when + sign * static_cast<std::time_t>(k) * step;
            std::tm tm{};
            if (!::localtime_r(&t, &tm))
                continue;
            std::optional<Offset> &slot = tm.tm_isdst > 0 ? daylight : standard;
            if (!slot)
                slot = Offset{tm.tm_gmtoff, QString::fromLocal8Bit(tm.tm_zone ? tm.tm_zone : "")};
        }
    }
}

// The scan costs some fifty local-time conversions in a zone without daylight saving
// time, and a check asks once per message: keep its outcome for the zone and the day.
struct ScanCache {
    bool valid = false;
    std::string zone;
    std::time_t day = 0;
    std::optional<Offset> standard;
    std::optional<Offset> daylight;
};

void cachedOffsets(std::time_t when, std::optional<Offset> &standard, std::optional<Offset> &daylight)
{
    thread_local ScanCache cache;
    const char *tz = std::getenv("TZ");
    const std::string zone = tz ? std::string("=") + tz : std::string();
    const std::time_t day = when / 86400;
    if (!cache.valid || cache.zone != zone || cache.day != day) {
        cache.standard.reset();
        cache.daylight.reset();
        nearestOffsets(when, cache.standard, cache.daylight);
        cache.zone = zone;
        cache.day = day;
        cache.valid = true;
    }
    standard = cache.standard;
    daylight = cache.daylight;
}

} // namespace

unsigned GetTimeZoneInformation(TimeZoneInformation &info)
{
    return GetTimeZoneInformationAt(std::time(nullptr), info);
}

unsigned GetTimeZoneInformationAt(std::time_t when, TimeZoneInformation &info)
{
    // The zone is read again when TZ changes; tzset() on every call would look at
    // /etc/localtime once per date a check reads.
    thread_local bool zoneRead = false;
    thread_local std::optional<std::string> lastTZ;
    const char *tz = std::getenv("TZ");
    std::optional<std::string> currentTZ = tz ? std::optional<std::string>(tz) : std::nullopt;
    if (!zoneRead || lastTZ != currentTZ) {
        ::tzset();
        zoneRead = true;
        lastTZ = std::move(currentTZ);
    }
    info = TimeZoneInformation();
    std::tm now{};
    if (!::localtime_r(&when, &now))
        return TIME_ZONE_ID_INVALID;
    const bool inDaylight = now.tm_isdst > 0;
    const Offset current{now.tm_gmtoff, QString::fromLocal8Bit(now.tm_zone ? now.tm_zone : "")};

    std::optional<Offset> standard;
    std::optional<Offset> daylight;
    cachedOffsets(when, standard, daylight);
    if (inDaylight)
        daylight = current;
    else
        standard = current;
    // A zone kept in daylight time all year: its standard offset is the one in force.
    if (!standard)
        standard = Offset{current.seconds, current.name};

    info.Bias = -standard->seconds / 60;
    info.StandardName = standard->name;
    info.StandardBias = 0;
    if (daylight) {
        info.DaylightName = daylight->name;
        info.DaylightBias = -(daylight->seconds - standard->seconds) / 60;
    } else {
        info.DaylightName = standard->name;
    }
    return inDaylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

} // namespace pw

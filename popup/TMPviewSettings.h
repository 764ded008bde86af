// How the pop-up reads its settings: one value at a time, a value that does not
// convert counting as missing.
#pragma once

#include "common/RegValue.h"
#include "common/modRegistryAccess.h"

#include <QString>
#include <cstdint>

namespace newmailpane {

namespace TMPviewSettings {

using modRegistryAccess::vntProfileValue;
// As a number (0 when missing or not a number), a flag (false likewise) or a text.
std::int16_t iNumber(const RegValue &value);
bool bFlag(const RegValue &value);
QString strText(const RegValue &value);

// AlarmInterval: milliseconds of the icon timer and ticks of the alarm period; 100
// when missing, not a number, or outside 1 to 32,767.
std::int16_t iReadAlarmInterval();

// The profile number from the whole command line; 0 when it is not a number.
std::int16_t iProfileFromCommandLine(const QString &strCommandLine);

// The number names no profile: below 0, or not below ConfNumber. False while the
// settings cannot be read at all: the window then shows what it can.
bool bNamesNoProfile(std::int16_t iProfNum);

} // namespace TMPviewSettings

} // namespace newmailpane

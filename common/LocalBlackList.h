// The local black list in the registry (key BlackList: RecordsCount, EMail<k>,
// Subject<k>, k from 1). Each change is one registry transaction, so a program that
// appends a record and one that replaces the whole list never see each other's work
// half done.
#pragma once

#include "common/modCheckBlackList.h"

#include <vector>

namespace LocalBlackList {

using modCheckBlackList::BlackListRecord;

enum class Outcome {
    Added, // written as record lNumber, the count with it
    Empty, // both fields empty: not written
    Full, // the list holds as many records as its readers load
    Refused, // the count is no number, or the registry refused (lStatus)
};

struct AppendResult {
    Outcome outcome = Outcome::Refused;
    long lStatus = 0; // the registry's status when refused
    long lNumber = 0; // the record's number when added
};

// Appends the record after the last record that exists (a count that runs past
// records that are missing is brought back to them) and writes the new count.
AppendResult appendRecord(const BlackListRecord &record);

// Replaces the list with records. Records that exist beyond lLoadedCount (the count
// when the list was read, so records another program appended since) are kept after
// them and given back in appended. The registry's status; on a refusal nothing is
// changed.
long lReplaceRecords(
    const std::vector<BlackListRecord> &records, long lLoadedCount, std::vector<BlackListRecord> &appended);

} // namespace LocalBlackList

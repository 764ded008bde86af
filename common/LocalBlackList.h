// The local black list in the registry (key BlackList: RecordsCount, EMail<k>,
// Subject<k>, k from 1). Each change is one registry transaction, so a program that
// appends a record and one that replaces the whole list never see each other's work
// half done.
#pragma once

#include "common/modCheckBlackList.h"

#include <functional>
#include <vector>

namespace LocalBlackList {

using modCheckBlackList::BlackListRecord;

enum class Outcome {
    Added, // written as record lNumber, the count with it
    Empty, // both fields empty: not written
    Full, // the list holds as many records as its readers load
    Refused, // the registry refused (lStatus)
};

struct AppendResult {
    Outcome outcome = Outcome::Refused;
    long lStatus = 0; // the registry's status when refused
    long lNumber = 0; // the record's number when added
};

// The highest record number k whose EMail<k> or Subject<k> value is stored (of any type,
// whatever RecordsCount says); 0 when none is, or the list cannot be read.
long lLastStoredRecord();

// Appends the record after the last record stored, whatever the count says (a count
// that runs past records that are missing, or stops short of stored ones, or is no
// number, never makes it write over one), and writes the new count.
AppendResult appendRecord(const BlackListRecord &record);

// Replaces the list with the records that list gives: every record stored (up to the
// most a list holds) is replaced, also those the count does not reach. Records that exist beyond
// lLoadedCount (the count when the list was read, so records another program appended
// since) are handed to list first, which keeps them where it wants. One transaction:
// list runs inside it (never when the hive refuses it at once), and on a refusal
// nothing is changed. The registry's status.
using RecordList = std::vector<BlackListRecord>;
long lReplaceRecords(long lLoadedCount, const std::function<RecordList(const RecordList &appended)> &list);

} // namespace LocalBlackList

/*
 * Replays the editor's deletions and additions on the current records, counting equal pairs so
 * that duplicates are removed one by one.
 */
#include "blacklist/SharedListMerge.h"

#include <QString>
#include <map>
#include <set>
#include <utility>

using modCheckBlackList::BlackListRecord;

namespace shunbook {

namespace {

using Pair = std::pair<QString, QString>;

Pair pairOf(const BlackListRecord &r)
{
    return {r.strEMail, r.strSubject};
}

} // namespace

std::vector<BlackListRecord> lstMergeSharedChanges(const std::vector<BlackListRecord> &loaded,
    const std::vector<BlackListRecord> &listed, const std::vector<BlackListRecord> &current)
{
    // Every listed pair uses up one equal loaded pair; what is left over on either side
    // was deleted or added.
    std::map<Pair, int> deleted;
    // For loaded A, A, B and listed A, C this leaves one A and one B deleted, and C added. Current
    // A, A, B, D then becomes A, D, C.
    for (const BlackListRecord &r : loaded)
        ++deleted[pairOf(r)];
    std::vector<BlackListRecord> added;
    for (const BlackListRecord &r : listed) {
        const auto it = deleted.find(pairOf(r));
        if (it != deleted.end() && it->second > 0)
            --it->second;
        else
            added.push_back(r);
    }

    std::vector<BlackListRecord> merged;
    merged.reserve(current.size() + added.size());
    std::set<Pair> present;
    for (const BlackListRecord &r : current) {
        const auto it = deleted.find(pairOf(r));
        // Each deletion takes out one equal record, the first met; further copies stay.
        if (it != deleted.end() && it->second > 0) {
            --it->second;
            continue;
        }
        merged.push_back(r);
        present.insert(pairOf(r));
    }
    // The insert fails for a pair already present, so a pair added twice is appended once.
    for (const BlackListRecord &r : added)
        if (present.insert(pairOf(r)).second)
            merged.push_back(r);
    return merged;
}

} // namespace shunbook

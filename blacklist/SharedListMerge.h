// Bringing the editor's changes into a shared file that another program replaced while
// the editor held the old one. A record is its (address, keywords) pair: a pair loaded
// and no longer listed was deleted, a pair listed and not loaded was added; an edit is
// both.
#pragma once

#include "common/modCheckBlackList.h"

#include <vector>

namespace shunbook {

// The records of current with, for every pair deleted in the editor, one equal pair
// removed, and every pair added in the editor appended unless an equal pair is there.
std::vector<modCheckBlackList::BlackListRecord> lstMergeSharedChanges(
    const std::vector<modCheckBlackList::BlackListRecord> &loaded,
    const std::vector<modCheckBlackList::BlackListRecord> &listed,
    const std::vector<modCheckBlackList::BlackListRecord> &current);

} // namespace shunbook

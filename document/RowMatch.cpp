/*
 * Pairs new rows with old ones by peeling off equal rows at the front, then at the back, and
 * running one greedy pass over what is left. The result starts as all -1 and these steps fill it
 * in. A second function tests whether such a result is plain pairing by index.
 */
#include "document/RowMatch.h"

#include <algorithm>

namespace jx::document {

std::vector<int> MatchRows(size_t AOld, size_t ANew, const std::function<bool(size_t, size_t)>& ASame,
                           size_t AKnownSame)
{
    std::vector<int> match(ANew, -1);
    size_t head = std::min({AKnownSame, AOld, ANew});
    for (size_t i = 0; i < head; ++i)
        match[i] = int(i);
    while (head < AOld && head < ANew && ASame(head, head)) {
        match[head] = int(head);
        ++head;
    }
    size_t tail = 0;
    // Counting head in both bounds keeps the two ends from overlapping: for old A A and new A, the
    // front takes the only new row and the back takes none.
    while (head + tail < AOld && head + tail < ANew && ASame(AOld - 1 - tail, ANew - 1 - tail)) {
        match[ANew - 1 - tail] = int(AOld - 1 - tail);
        ++tail;
    }
    const size_t oldEnd = AOld - tail, newEnd = ANew - tail;
    const size_t oldMid = oldEnd - head, newMid = newEnd - head;
    if (oldMid == 0 || newMid == 0)
        return match; // rows only removed or only added between
    auto pairByPosition = [&] {
        for (size_t k = 0; k < std::min(oldMid, newMid); ++k)
            match[head + k] = int(head + k);
        // The old rows left over go, the new rows left over are new.
        for (size_t k = std::min(oldMid, newMid); k < newMid; ++k)
            match[head + k] = -1;
    };
    if (oldMid == newMid) {
        pairByPosition();
        return match;
    }
    // The shorter side must be what is left of the longer one, in order.
    const bool removed = oldMid > newMid;
    // Collected apart, so a failed pass leaves nothing in the result. Old A B C D E and new A C E
    // leave B C D against C: B is skipped, and the result is 0, 2, 4.
    std::vector<int> found(newMid, -1);
    size_t o = head, n = head;
    while (o < oldEnd && n < newEnd) {
        if (ASame(o, n)) {
            found[n - head] = int(o);
            ++o;
            ++n;
        } else if (removed) {
            ++o;
        } else {
            ++n;
        }
    }
    const bool complete = removed ? n == newEnd : o == oldEnd;
    if (!complete) {
        pairByPosition();
        return match;
    }
    for (size_t k = 0; k < newMid; ++k)
        match[head + k] = found[k];
    return match;
}

// With two old rows, 0, 1, -1 passes; 0, 2 fails with three.
bool MatchIsPositional(const std::vector<int>& AMatch, size_t AOld)
{
    for (size_t j = 0; j < AMatch.size(); ++j)
        if (AMatch[j] != (j < AOld ? int(j) : -1))
            return false;
    return true;
}

} // namespace jx::document

/*
 * Compares two lists of ids and reports the positions removed from the old one and added to the
 * new one. compareIds trims the equal ends, sets aside ids found on one side only, aligns what
 * remains and translates the result back to positions in the full lists. The alignment is either
 * bit-parallel or a recursive search that splits a stretch where a forward and a backward path
 * meet. Both write into flag arrays owned by compareIds, one flag per remaining item.
 */
#include "trace/CodeLineComparison.h"

#include "trace/LcsAlignment.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Shortest edit script by Myers' middle-snake bisection, in linear space.
// Marks removed positions of a and added positions of b.
class EditScript {
public:
    // With bounded set, a middle snake that takes more than a few steps per
    // item is given up for the bit-parallel alignment of the same stretch,
    // which is cheaper once the differences are many.
    EditScript(const std::vector<int>& a, const std::vector<int>& b, std::vector<char>& removed,
               std::vector<char>& added, int idCount, bool bounded)
        : m_a(a), m_b(b), m_removed(removed), m_added(added), m_idCount(idCount), m_bounded(bounded)
    {
    }

    // Ranges are half-open: aLo and bLo belong to the stretch, aHi and bHi do not. The code here
    // only ever sets flags to 1, so the caller must pass both arrays zeroed.
    void run(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi)
    {
        // Each split halves the edit distance, so the depth stays logarithmic.
        if (lcsalignment::settleEnds(m_a, m_b, aLo, aHi, bLo, bHi, m_removed, m_added))
            return;
        const std::optional<std::pair<qsizetype, qsizetype>> split = bisect(aLo, aHi, bLo, bHi);
        if (!split) {
            // Too many differences for the edit script: align this stretch by bit-parallel rows.
            lcsalignment::align(m_a, m_b, aLo, aHi, bLo, bHi, m_idCount, m_removed, m_added);
            return;
        }
        const auto [x, y] = *split;
        if ((x == aLo && y == bLo) || (x == aHi && y == bHi)) {
            // Not reached for a non-trivial middle; guards against endless splitting.
            std::fill(m_removed.begin() + aLo, m_removed.begin() + aHi, 1);
            std::fill(m_added.begin() + bLo, m_added.begin() + bHi, 1);
            return;
        }
        // The halves share the corner (x, y), which ends the first and starts the second, so no
        // item is handled twice. Each nested bisect overwrites the scratch rows, which is fine
        // because the split has already been copied out.
        run(aLo, x, bLo, y);
        run(x, aHi, y, bHi);
    }

private:
    // The middle snake: where a shortest path from both ends meets.
    std::optional<std::pair<qsizetype, qsizetype>> bisect(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi)
    {
        // Work counts diagonals visited plus matching items walked over. The floor of 65536
        // applies until the two lengths add up to more than 8192. Without any matches, the rounds
        // up to d = 255 sum to 65792, so the search gives up there.
        const qint64 budget = m_bounded
            ? std::max<qint64>(65536, 8 * (qint64(aHi - aLo) + qint64(bHi - bLo)))
            : std::numeric_limits<qint64>::max();
        qint64 work = 0;
        const int* a = m_a.data() + aLo;
        const int* b = m_b.data() + bLo;
        const int n = int(aHi - aLo);
        const int m = int(bHi - bLo);
        // Each search needs to cover only half of the worst-case n + m edits, rounded up. The rows
        // hold diagonals -maxD to maxD + 1, the extra one leaving room for the seed at index 1.
        const int maxD = (n + m + 1) / 2;
        const int length = 2 * maxD + 2;
        // -1 marks a diagonal not reached yet; the overlap tests below rely on it.
        m_forward.assign(size_t(length), -1);
        m_reverse.assign(size_t(length), -1);
        int* forward = m_forward.data() + maxD;  // indexed by diagonal k = x - y
        int* reverse = m_reverse.data() + maxD;
        // Round 0 has k == -d, so it reads index 1 and starts at x = 0.
        forward[1] = 0;
        reverse[1] = 0;
        const int delta = n - m;
        // The number of edits has the same parity as n - m. When it is odd, the paths meet during
        // a forward step, otherwise during a backward one, so only one loop tests for it.
        const bool front = (delta % 2) != 0;
        int k1Start = 0, k1End = 0, k2Start = 0, k2End = 0;
        for (int d = 0; d < maxD; ++d) {
            work += 2 * qint64(d) + 2;
            if (work > budget)
                return std::nullopt;
            for (int k1 = -d + k1Start; k1 <= d - k1End; k1 += 2) {
                // Coming from k + 1 keeps x and adds an item of b; coming from k - 1 removes an
                // item of a. A tie takes the removal, which keeps the result repeatable.
                int x1 = (k1 == -d || (k1 != d && forward[k1 - 1] < forward[k1 + 1])) ? forward[k1 + 1]
                                                                                     : forward[k1 - 1] + 1;
                int y1 = x1 - k1;
                const int snakeStart = x1;
                while (x1 < n && y1 < m && a[x1] == b[y1]) {
                    ++x1;
                    ++y1;
                }
                work += x1 - snakeStart;
                forward[k1] = x1;
                // A path past the right or bottom edge cannot come back, so later rounds leave out
                // the outer diagonals on that side.
                if (x1 > n) {
                    k1End += 2;
                } else if (y1 > m) {
                    k1Start += 2;
                } else if (front) {
                    // The backward search counts from the far corner, hence the conversion. With n
                    // = 5 and m = 4, k1 = 0 faces k2 = 1; reverse[1] = 2 stands for x = 3, so the
                    // paths meet once x1 reaches 3.
                    const int k2 = delta - k1;
                    if (k2 >= -maxD && k2 < maxD + 2 && reverse[k2] != -1 && x1 >= n - reverse[k2])
                        return std::pair<qsizetype, qsizetype>{aLo + x1, bLo + y1};
                }
            }
            for (int k2 = -d + k2Start; k2 <= d - k2End; k2 += 2) {
                int x2 = (k2 == -d || (k2 != d && reverse[k2 - 1] < reverse[k2 + 1])) ? reverse[k2 + 1]
                                                                                     : reverse[k2 - 1] + 1;
                int y2 = x2 - k2;
                const int snakeStart = x2;
                while (x2 < n && y2 < m && a[n - x2 - 1] == b[m - y2 - 1]) {
                    ++x2;
                    ++y2;
                }
                work += x2 - snakeStart;
                reverse[k2] = x2;
                if (x2 > n) {
                    k2End += 2;
                } else if (y2 > m) {
                    k2Start += 2;
                } else if (!front) {
                    const int k1 = delta - k2;
                    if (k1 >= -maxD && k1 < maxD + 2 && forward[k1] != -1) {
                        const int x1 = forward[k1];
                        // The split is again the forward path's end, with y recovered as x1 - k1.
                        if (x1 >= n - x2)
                            return std::pair<qsizetype, qsizetype>{aLo + x1, bLo + (x1 - k1)};
                    }
                }
            }
        }
        // No meeting point was found. run recognises this start corner and marks the whole stretch
        // as removed and added.
        return std::pair<qsizetype, qsizetype>{aLo, bLo};
    }

    const std::vector<int>& m_a;
    const std::vector<int>& m_b;
    std::vector<char>& m_removed;
    std::vector<char>& m_added;
    int m_idCount;
    bool m_bounded;
    std::vector<int> m_forward;
    std::vector<int> m_reverse;
};

}  // namespace

CodeLineComparison CodeLineComparison::compareIds(const std::vector<int>& oldIds, const std::vector<int>& newIds,
                                                  bool exact, Strategy strategy)
{
    const qsizetype n = qsizetype(oldIds.size());
    const qsizetype m = qsizetype(newIds.size());
    qsizetype head = 0;
    while (head < n && head < m && oldIds[size_t(head)] == newIds[size_t(head)])
        ++head;
    qsizetype tail = 0;
    // Stopping at head keeps an item from being counted in both ends: for 1,1 against 1,1,1 the
    // head is 2 and the tail 0, so index 2 is added.
    while (tail < n - head && tail < m - head && oldIds[size_t(n - 1 - tail)] == newIds[size_t(m - 1 - tail)])
        ++tail;
    const qsizetype oldMiddle = n - head - tail;
    const qsizetype newMiddle = m - head - tail;

    CodeLineComparison out;
    // Present but empty sets mean "equal"; absent sets mean "skipped".
    out.removed.emplace();
    out.added.emplace();
    if (oldMiddle == 0) {
        for (qsizetype i = 0; i < newMiddle; ++i)
            out.added->insert(head + i);
        return out;
    }
    if (newMiddle == 0) {
        for (qsizetype i = 0; i < oldMiddle; ++i)
            out.removed->insert(head + i);
        return out;
    }
    // Tested after the one-sided cases, so a pure insertion or removal is answered at any size.
    // 400 by 300 items still pass, 401 by 300 do not.
    if (!exact && qint64(oldMiddle) * qint64(newMiddle) > kNonExactPairLimit)
        return {};

    // Items that occur on one side only are certainly removed or added and take
    // no part in any longest common subsequence: drop them before the edit
    // script, which keeps it shortest and makes scattered unique changes cheap.
    int maxId = 0;
    for (qsizetype i = head; i < n - tail; ++i)
        maxId = std::max(maxId, oldIds[size_t(i)]);
    for (qsizetype i = head; i < m - tail; ++i)
        maxId = std::max(maxId, newIds[size_t(i)]);
    // Indexed directly by id, so ids must not be negative. Only the middles count: an id whose
    // other occurrence was trimmed away is still one-sided.
    std::vector<char> inOld(size_t(maxId) + 1, 0);
    std::vector<char> inNew(size_t(maxId) + 1, 0);
    for (qsizetype i = head; i < n - tail; ++i)
        inOld[size_t(oldIds[size_t(i)])] = 1;
    for (qsizetype i = head; i < m - tail; ++i)
        inNew[size_t(newIds[size_t(i)])] = 1;

    std::vector<int> a;
    std::vector<int> b;
    // Original positions of the kept items. Old 1,2,3,4 against new 1,5,3,2,4 adds index 1 at
    // once, leaving a = 2,3 at 1,2 and b = 3,2 at 2,3.
    std::vector<qsizetype> aIndex;
    std::vector<qsizetype> bIndex;
    for (qsizetype i = head; i < n - tail; ++i) {
        if (inNew[size_t(oldIds[size_t(i)])]) {
            a.push_back(oldIds[size_t(i)]);
            aIndex.push_back(i);
        } else {
            out.removed->insert(i);
        }
    }
    for (qsizetype i = head; i < m - tail; ++i) {
        if (inOld[size_t(newIds[size_t(i)])]) {
            b.push_back(newIds[size_t(i)]);
            bIndex.push_back(i);
        } else {
            out.added->insert(i);
        }
    }
    if (a.empty() || b.empty()) {
        for (qsizetype i : aIndex)
            out.removed->insert(i);
        for (qsizetype i : bIndex)
            out.added->insert(i);
        return out;
    }
    std::vector<char> removed(a.size(), 0);
    std::vector<char> added(b.size(), 0);
    // Ids are not renumbered after the filtering, so the id count stays maxId + 1.
    if (strategy == Strategy::bitParallel)
        lcsalignment::align(a, b, 0, qsizetype(a.size()), 0, qsizetype(b.size()), maxId + 1, removed, added);
    else
        EditScript(a, b, removed, added, maxId + 1, strategy == Strategy::automatic)
            .run(0, qsizetype(a.size()), 0, qsizetype(b.size()));
    for (size_t i = 0; i < removed.size(); ++i) {
        if (removed[i])
            out.removed->insert(aIndex[i]);
    }
    for (size_t i = 0; i < added.size(); ++i) {
        if (added[i])
            out.added->insert(bIndex[i]);
    }
    return out;
}

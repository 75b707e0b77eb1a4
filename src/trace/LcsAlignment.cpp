#include "trace/LcsAlignment.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lcsalignment {

bool settleEnds(const std::vector<int>& a, const std::vector<int>& b, qsizetype& aLo, qsizetype& aHi, qsizetype& bLo,
                qsizetype& bHi, std::vector<char>& removed, std::vector<char>& added)
{
    while (aLo < aHi && bLo < bHi && a[size_t(aLo)] == b[size_t(bLo)]) {
        ++aLo;
        ++bLo;
    }
    while (aLo < aHi && bLo < bHi && a[size_t(aHi - 1)] == b[size_t(bHi - 1)]) {
        --aHi;
        --bHi;
    }
    if (aLo == aHi) {
        std::fill(added.begin() + bLo, added.begin() + bHi, 1);
        return true;
    }
    if (bLo == bHi) {
        std::fill(removed.begin() + aLo, removed.begin() + aHi, 1);
        return true;
    }
    return false;
}

namespace {

constexpr uint64_t kAllOnes = ~uint64_t(0);

// v = (v + (v & mask)) | (v & ~mask) on words [lo, hi], the carry running
// from word to word.
inline void addRow(uint64_t* v, const uint64_t* mask, size_t lo, size_t hi)
{
#if defined(__x86_64__)
    unsigned char carry = 0;
    for (size_t w = lo; w <= hi; ++w) {
        const uint64_t x = v[w];
        const uint64_t y = mask[w];
        unsigned long long sum;
        carry = _addcarry_u64(carry, x, x & y, &sum);
        v[w] = sum | (x & ~y);
    }
#else
    uint64_t carry = 0;
    for (size_t w = lo; w <= hi; ++w) {
        const uint64_t x = v[w];
        const uint64_t y = mask[w];
        const unsigned __int128 sum = static_cast<unsigned __int128>(x) + (x & y) + carry;
        carry = static_cast<uint64_t>(sum >> 64);
        v[w] = static_cast<uint64_t>(sum) | (x & ~y);
    }
#endif
}

class Aligner {
public:
    Aligner(const std::vector<int>& a, const std::vector<int>& b, int idCount, std::vector<char>& removed,
            std::vector<char>& added)
        : m_a(a), m_b(b), m_removed(removed), m_added(added), m_slot(size_t(idCount), -1)
    {
    }

    // distance: the number of removed and added items of a shortest script
    // for the stretch, or -1 when not known yet.
    void run(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi, qint64 distance)
    {
        if (lcsalignment::settleEnds(m_a, m_b, aLo, aHi, bLo, bHi, m_removed, m_added))
            return;
        const qsizetype n = aHi - aLo;
        const qsizetype m = bHi - bLo;
        if (distance == n + m) {
            // Nothing in common.
            std::fill(m_removed.begin() + aLo, m_removed.begin() + aHi, 1);
            std::fill(m_added.begin() + bLo, m_added.begin() + bHi, 1);
            return;
        }
        if (n == 1) {
            const auto found = std::find(m_b.begin() + bLo, m_b.begin() + bHi, m_a[size_t(aLo)]);
            std::fill(m_added.begin() + bLo, m_added.begin() + bHi, 1);
            if (found == m_b.begin() + bHi)
                m_removed[size_t(aLo)] = 1;
            else
                m_added[size_t(found - m_b.begin())] = 0;
            return;
        }
        const qsizetype mid = aLo + n / 2;
        const Split split = splitAt(aLo, mid, aHi, bLo, bHi, distance);
        run(aLo, mid, bLo, split.column, split.upperDistance);
        run(mid, aHi, split.column, bHi, split.lowerDistance);
    }

private:
    struct Split {
        qsizetype column;
        qint64 upperDistance;
        qint64 lowerDistance;
    };

    // Where a shortest script crosses from row mid-1 to row mid (the first such
    // column), with the distances of the two halves. The rows are computed
    // inside a band of diagonals around the corner-to-corner one; a band wide
    // enough for every path no longer than the one found proves it shortest,
    // else the band grows and the rows are taken again.
    Split splitAt(qsizetype aLo, qsizetype mid, qsizetype aHi, qsizetype bLo, qsizetype bHi, qint64 distance)
    {
        const qsizetype n = aHi - aLo;
        const qsizetype m = bHi - bLo;
        const qint64 delta = n - m;
        const qint64 absDelta = delta < 0 ? -delta : delta;
        m_backA.assign(m_a.rbegin() + (qsizetype(m_a.size()) - aHi), m_a.rbegin() + (qsizetype(m_a.size()) - mid));
        m_backB.assign(m_b.rbegin() + (qsizetype(m_b.size()) - bHi), m_b.rbegin() + (qsizetype(m_b.size()) - bLo));
        qint64 slack = distance >= 0 ? (distance - absDelta) / 2 : std::max<qint64>(32, (n + m) / 64);
        for (;;) {
            const qint64 kLo = std::min<qint64>(0, delta) - slack;
            const qint64 kHi = std::max<qint64>(0, delta) + slack;
            const bool whole = kLo <= -(m - 1) && kHi >= n - 1;
            row(m_a.data() + aLo, mid - aLo, m_b.data() + bLo, m, kLo, kHi, m_front);
            row(m_backA.data(), aHi - mid, m_backB.data(), m, delta - kHi, delta - kLo, m_back);
            qsizetype best = 0;
            int bestLength = -1;
            for (qsizetype j = 0; j <= m; ++j) {
                const int length = m_front[size_t(j)] + m_back[size_t(m - j)];
                if (length > bestLength) {
                    bestLength = length;
                    best = j;
                }
            }
            const qint64 found = n + m - 2 * qint64(bestLength);
            if (whole || found <= absDelta + 2 * slack) {
                const qint64 upperCommon = m_front[size_t(best)];
                const qint64 lowerCommon = m_back[size_t(m - best)];
                return {bLo + best, (mid - aLo) + best - 2 * upperCommon, (aHi - mid) + (m - best) - 2 * lowerCommon};
            }
            // A shortest path is no longer than the one found: a band that
            // holds every such path cannot fail again.
            slack = (found - absDelta) / 2;
        }
    }

    // out[j], j in [0, m]: the length of a longest common subsequence of a[0, n)
    // and b[0, j) that matches a[i] with b[j] only where kLo <= i - j <= kHi.
    //
    // Bit-parallel rows: bit j of v is 0 where out[j + 1] exceeds out[j]. A
    // row's matches turn the lowest match inside each run of ones to 0 and the
    // 0 ending that run to 1. Items with few matches do that one match at a
    // time; the others by the word-wide addition. Rows only touch the words
    // holding their band; beyond the band the bits are still all ones.
    void row(const int* a, qsizetype n, const int* b, qsizetype m, qint64 kLo, qint64 kHi, std::vector<int>& out)
    {
        const size_t words = (size_t(m) + 63) / 64;
        // Positions of each item in b, ascending, grouped by item.
        m_used.clear();
        m_counts.clear();
        for (qsizetype j = 0; j < m; ++j) {
            int& slot = m_slot[size_t(b[j])];
            if (slot < 0) {
                slot = int(m_used.size());
                m_used.push_back(b[j]);
                m_counts.push_back(0);
            }
            ++m_counts[size_t(slot)];
        }
        const size_t items = m_used.size();
        m_starts.assign(items + 1, 0);
        m_dense.assign(items, -1);
        int denseCount = 0;
        const size_t denseAbove = std::max<size_t>(8, words / 2);
        for (size_t s = 0; s < items; ++s) {
            m_starts[s + 1] = m_starts[s] + m_counts[s];
            if (size_t(m_counts[s]) > denseAbove)
                m_dense[s] = denseCount++;
        }
        m_positions.resize(size_t(m));
        m_masks.assign(size_t(denseCount) * words, 0);
        for (size_t s = 0; s < items; ++s)
            m_counts[s] = m_starts[s];  // fill cursors
        for (qsizetype j = 0; j < m; ++j) {
            const size_t slot = size_t(m_slot[size_t(b[j])]);
            m_positions[size_t(m_counts[slot]++)] = int(j);
            if (m_dense[slot] >= 0)
                m_masks[size_t(m_dense[slot]) * words + size_t(j) / 64] |= uint64_t(1) << (j % 64);
        }

        m_v.assign(words, kAllOnes);
        uint64_t* v = m_v.data();
        for (qsizetype i = 0; i < n; ++i) {
            const int slot = m_slot[size_t(a[i])];
            if (slot < 0)
                continue;  // matches nothing: the row does not change
            const qint64 jLo = std::max<qint64>(0, i - kHi);
            const qint64 jHi = std::min<qint64>(m - 1, i - kLo);
            if (jLo > jHi)
                continue;
            const size_t wLo = size_t(jLo) / 64;
            const size_t wHi = size_t(jHi) / 64;
            if (m_dense[size_t(slot)] >= 0) {
                // A carry out of the band runs through ones off the end.
                addRow(v, m_masks.data() + size_t(m_dense[size_t(slot)]) * words, wLo, wHi);
                continue;
            }
            const int* p = m_positions.data() + m_starts[size_t(slot)];
            const int* end = m_positions.data() + m_starts[size_t(slot) + 1];
            if (jLo > 0)
                p = std::lower_bound(p, end, int(jLo));
            qint64 claimed = -1;  // bits up to here are settled for this row
            for (; p != end && *p <= jHi; ++p) {
                const size_t j = size_t(*p);
                if (qint64(j) <= claimed || !((v[j / 64] >> (j % 64)) & 1))
                    continue;
                v[j / 64] &= ~(uint64_t(1) << (j % 64));
                // The 0 ending this run of ones.
                size_t w = (j + 1) / 64;
                uint64_t zeros = w <= wHi ? ~v[w] & (kAllOnes << ((j + 1) % 64)) : 0;
                if (zeros == 0) {
                    ++w;
                    while (w + 4 <= wHi + 1 && (v[w] & v[w + 1] & v[w + 2] & v[w + 3]) == kAllOnes)
                        w += 4;
                    for (; w <= wHi && v[w] == kAllOnes; ++w) {
                    }
                    zeros = w <= wHi ? ~v[w] : 0;
                }
                if (zeros == 0)
                    break;  // the run reaches the end
                const size_t q = w * 64 + size_t(std::countr_zero(zeros));
                v[w] |= uint64_t(1) << (q % 64);
                claimed = qint64(q);
            }
        }
        for (const int item : m_used)
            m_slot[size_t(item)] = -1;

        out.resize(size_t(m) + 1);
        int common = 0;
        out[0] = 0;
        for (qsizetype j = 0; j < m; ++j) {
            common += int(((v[size_t(j) / 64] >> (j % 64)) & 1) ^ 1);
            out[size_t(j) + 1] = common;
        }
    }

    const std::vector<int>& m_a;
    const std::vector<int>& m_b;
    std::vector<char>& m_removed;
    std::vector<char>& m_added;
    std::vector<int> m_slot;  // per item id: its group in the current row, or -1
    std::vector<int> m_used;
    std::vector<int> m_counts;
    std::vector<int> m_starts;
    std::vector<int> m_dense;
    std::vector<int> m_positions;
    std::vector<uint64_t> m_masks;
    std::vector<uint64_t> m_v;
    std::vector<int> m_backA;
    std::vector<int> m_backB;
    std::vector<int> m_front;
    std::vector<int> m_back;
};

}  // namespace

void align(const std::vector<int>& a, const std::vector<int>& b, qsizetype aLo, qsizetype aHi, qsizetype bLo,
           qsizetype bHi, int idCount, std::vector<char>& removed, std::vector<char>& added)
{
    Aligner(a, b, idCount, removed, added).run(aLo, aHi, bLo, bHi, -1);
}

}  // namespace lcsalignment

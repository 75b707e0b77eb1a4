#include "trace/LcsAlignment.h"

#include <algorithm>
#include <bit>
#include <cstdint>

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

class Aligner {
public:
    Aligner(const std::vector<int>& a, const std::vector<int>& b, int idCount, std::vector<char>& removed,
            std::vector<char>& added)
        : m_a(a), m_b(b), m_removed(removed), m_added(added), m_slot(size_t(idCount), -1)
    {
    }

    void run(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi)
    {
        if (lcsalignment::settleEnds(m_a, m_b, aLo, aHi, bLo, bHi, m_removed, m_added))
            return;
        if (aHi - aLo == 1) {
            const auto found = std::find(m_b.begin() + bLo, m_b.begin() + bHi, m_a[size_t(aLo)]);
            std::fill(m_added.begin() + bLo, m_added.begin() + bHi, 1);
            if (found == m_b.begin() + bHi)
                m_removed[size_t(aLo)] = 1;
            else
                m_added[size_t(found - m_b.begin())] = 0;
            return;
        }
        const qsizetype mid = aLo + (aHi - aLo) / 2;
        const qsizetype best = splitColumn(aLo, aHi, bLo, bHi) - bLo;
        run(aLo, mid, bLo, bLo + best);
        run(mid, aHi, bLo + best, bHi);
    }

    qsizetype splitColumn(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi)
    {
        const qsizetype mid = aLo + (aHi - aLo) / 2;
        const qsizetype m = bHi - bLo;
        std::vector<int> forwardA(m_a.begin() + aLo, m_a.begin() + mid);
        std::vector<int> forwardB(m_b.begin() + bLo, m_b.begin() + bHi);
        std::vector<int> backwardA(m_a.rbegin() + (qsizetype(m_a.size()) - aHi), m_a.rbegin() + (qsizetype(m_a.size()) - mid));
        std::vector<int> backwardB(forwardB.rbegin(), forwardB.rend());
        const std::vector<int> front = row(forwardA, forwardB);
        const std::vector<int> back = row(backwardA, backwardB);
        qsizetype best = 0;
        int bestLength = -1;
        for (qsizetype j = 0; j <= m; ++j) {
            const int length = front[size_t(j)] + back[size_t(m - j)];
            if (length > bestLength) {
                bestLength = length;
                best = j;
            }
        }
        return bLo + best;
    }

private:
    // row[j] = LCS length of a and the first j items of b.
    std::vector<int> row(const std::vector<int>& a, const std::vector<int>& b)
    {
        const size_t m = b.size();
        const size_t words = (m + 63) / 64;
        // Positions of each item of b, grouped by item.
        std::vector<std::pair<int, int>> byItem(m);
        for (size_t j = 0; j < m; ++j)
            byItem[j] = {b[j], int(j)};
        std::sort(byItem.begin(), byItem.end());
        std::vector<std::pair<size_t, size_t>> ranges;
        std::vector<int> used;
        for (size_t k = 0; k < m;) {
            size_t end = k;
            while (end < m && byItem[end].first == byItem[k].first)
                ++end;
            m_slot[size_t(byItem[k].first)] = int(ranges.size());
            used.push_back(byItem[k].first);
            ranges.emplace_back(k, end);
            k = end;
        }
        // Items frequent enough get a whole mask; the others set and clear their bits.
        std::vector<std::vector<uint64_t>> dense(ranges.size());
        for (size_t r = 0; r < ranges.size(); ++r) {
            if (ranges[r].second - ranges[r].first > words) {
                dense[r].assign(words, 0);
                for (size_t k = ranges[r].first; k < ranges[r].second; ++k)
                    dense[r][size_t(byItem[k].second) / 64] |= uint64_t(1) << (byItem[k].second % 64);
            }
        }
        std::vector<uint64_t> v(words, ~uint64_t(0));
        std::vector<uint64_t> sparse(words, 0);
        for (const int item : a) {
            const int slot = m_slot[size_t(item)];
            if (slot < 0)
                continue;  // matches nothing: the row does not change
            const uint64_t* mask;
            if (!dense[size_t(slot)].empty()) {
                mask = dense[size_t(slot)].data();
            } else {
                for (size_t k = ranges[size_t(slot)].first; k < ranges[size_t(slot)].second; ++k)
                    sparse[size_t(byItem[k].second) / 64] |= uint64_t(1) << (byItem[k].second % 64);
                mask = sparse.data();
            }
            // v' = (v + (v & mask)) | (v & ~mask), with the carry across words.
            uint64_t carry = 0;
            uint64_t* bits = v.data();
            for (size_t w = 0; w < words; ++w) {
                const uint64_t x = bits[w];
                const uint64_t y = mask[w];
                const unsigned __int128 sum = static_cast<unsigned __int128>(x) + (x & y) + carry;
                carry = static_cast<uint64_t>(sum >> 64);
                bits[w] = static_cast<uint64_t>(sum) | (x & ~y);
            }
            if (dense[size_t(slot)].empty()) {
                for (size_t k = ranges[size_t(slot)].first; k < ranges[size_t(slot)].second; ++k)
                    sparse[size_t(byItem[k].second) / 64] = 0;
            }
        }
        for (int item : used)
            m_slot[size_t(item)] = -1;
        // Zero bits of v count the common items.
        std::vector<int> out(m + 1, 0);
        int zeros = 0;
        for (size_t j = 0; j < m; ++j) {
            zeros += ((v[j / 64] >> (j % 64)) & 1) ? 0 : 1;
            out[j + 1] = zeros;
        }
        return out;
    }

    const std::vector<int>& m_a;
    const std::vector<int>& m_b;
    std::vector<char>& m_removed;
    std::vector<char>& m_added;
    std::vector<int> m_slot;
};

}  // namespace

void align(const std::vector<int>& a, const std::vector<int>& b, qsizetype aLo, qsizetype aHi, qsizetype bLo,
           qsizetype bHi, int idCount, std::vector<char>& removed, std::vector<char>& added)
{
    Aligner(a, b, idCount, removed, added).run(aLo, aHi, bLo, bHi);
}

}  // namespace lcsalignment

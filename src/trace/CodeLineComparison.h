#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QByteArray>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

// Gives each distinct item a small id, in order of first sight. An open
// addressed table of (hash tag, id) slots, sized once for the items to come,
// keeps lookups to one probe in the common case; an item itself is kept once,
// by id, beside the table, so the slots stay eight bytes and the table small.
// The slots of the items a few places ahead are fetched early, since the table
// is larger than the caches.
template <typename T>
class LineIds {
public:
    explicit LineIds(size_t expected)
        : m_slots(std::bit_ceil(expected * 2 + 16)), m_mask(m_slots.size() - 1)
    {
        m_items.reserve(expected);
    }

    // The ids of items[0, count), in order, into out.
    void intern(const T* items, qsizetype count, int* out)
    {
        constexpr qsizetype ahead = 8;
        size_t hashes[ahead];
        for (qsizetype i = 0; i < count && i < ahead; ++i) {
            hashes[i] = hashOf(items[i]);
            __builtin_prefetch(&m_slots[hashes[i] & m_mask]);
        }
        for (qsizetype i = 0; i < count; ++i) {
            const size_t hash = hashes[i % ahead];
            if (i + ahead < count) {
                hashes[i % ahead] = hashOf(items[i + ahead]);
                __builtin_prefetch(&m_slots[hashes[i % ahead] & m_mask]);
            }
            out[i] = intern(items[i], hash);
        }
    }

private:
    // Views are kept whole, other items by address.
    static constexpr bool kByValue = std::is_same_v<T, QStringView>;
    using Stored = std::conditional_t<kByValue, QStringView, const T*>;

    struct Slot {
        uint32_t tag = 0;
        int id = 0;
    };

    int intern(const T& item, size_t hash)
    {
        const auto tag = uint32_t(hash >> 32) | 1u;  // 0 marks a free slot
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.tag == 0) {
                slot = {tag, int(m_items.size())};
                if constexpr (kByValue)
                    m_items.push_back(item);
                else
                    m_items.push_back(&item);
                return slot.id;
            }
            if (slot.tag == tag) {
                if constexpr (kByValue) {
                    if (m_items[size_t(slot.id)] == item)
                        return slot.id;
                } else if (*m_items[size_t(slot.id)] == item) {
                    return slot.id;
                }
            }
        }
    }

    static size_t hashOf(const T& item)
    {
        if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray> || std::is_same_v<T, QStringView>) {
            // A fixed non-zero seed lets the toolkit take its AES hash where the processor has it.
            const auto* bytes = reinterpret_cast<const char*>(item.constData());
            return qHashBits(bytes, size_t(item.size()) * sizeof(*item.constData()), 0x5EED5EEDu);
        } else {
            const size_t h = size_t(qHash(item, 0));
            return h * 0x9E3779B97F4A7C15ull ^ (h >> 29);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask;
    std::vector<Stored> m_items;
};

// Which items of an old list were removed and which items of a new list were
// added, as sets of 0-based indices. Items in neither set are unchanged.
//
// The common head and tail are trimmed first; the middles are compared with a
// shortest edit script (the same inputs always give the same sets). A non-exact
// comparison gives up, leaving both sets absent, when the product of the two
// middle lengths exceeds 120,000.
struct CodeLineComparison {
    static constexpr qint64 kNonExactPairLimit = 120000;

    std::optional<QSet<qsizetype>> removed;
    std::optional<QSet<qsizetype>> added;

    bool skipped() const { return !removed.has_value(); }
    qsizetype removedCount() const { return removed ? removed->size() : 0; }
    qsizetype addedCount() const { return added ? added->size() : 0; }

    // Items need equality and qHash.
    template <typename T>
    static CodeLineComparison compare(const QList<T>& oldItems, const QList<T>& newItems, bool exact);

    // How the shortest edit script of the middles is found. Both give a
    // shortest script; the automatic choice starts with Myers' algorithm and
    // hands stretches with many differences to the bit-parallel alignment.
    enum class Strategy { automatic, editScript, bitParallel };

    // The comparison on interned item ids (non-negative).
    static CodeLineComparison compareIds(const std::vector<int>& oldIds, const std::vector<int>& newIds, bool exact,
                                         Strategy strategy = Strategy::automatic);

    bool operator==(const CodeLineComparison&) const = default;
};

template <typename T>
CodeLineComparison CodeLineComparison::compare(const QList<T>& oldItems, const QList<T>& newItems, bool exact)
{
    // Trim here on the items themselves, so only the middles are interned.
    const qsizetype n = oldItems.size();
    const qsizetype m = newItems.size();
    qsizetype head = 0;
    while (head < n && head < m && oldItems[head] == newItems[head])
        ++head;
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && oldItems[n - 1 - tail] == newItems[m - 1 - tail])
        ++tail;

    const qsizetype oldMiddle = n - head - tail;
    const qsizetype newMiddle = m - head - tail;
    if (oldMiddle > 0 && newMiddle > 0 && !exact && qint64(oldMiddle) * qint64(newMiddle) > kNonExactPairLimit)
        return {};
    std::vector<int> oldIds(static_cast<size_t>(oldMiddle));
    std::vector<int> newIds(static_cast<size_t>(newMiddle));
    LineIds<T> ids(size_t(oldMiddle + newMiddle));
    ids.intern(oldItems.constData() + head, oldMiddle, oldIds.data());
    ids.intern(newItems.constData() + head, newMiddle, newIds.data());

    CodeLineComparison middle = compareIds(oldIds, newIds, true);
    CodeLineComparison out;
    out.removed.emplace();
    out.added.emplace();
    out.removed->reserve(middle.removed->size());
    out.added->reserve(middle.added->size());
    for (qsizetype index : *middle.removed)
        out.removed->insert(index + head);
    for (qsizetype index : *middle.added)
        out.added->insert(index + head);
    return out;
}

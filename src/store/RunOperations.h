#pragma once

#include "trace/ChatOperation.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <vector>
#include <optional>

namespace runoperations {
struct Pending;
}

// A run's operations, as an optional list. Those of a large history file may
// be left undecoded when it is loaded, as the span of the file's bytes they
// stand in: they are decoded on first use, once for all copies of the run and
// safely from any thread. Reading never changes the value; writing through
// edit() (or a non-const accessor) first takes a list of the run's own.
class RunOperations {
public:
    using List = QList<ChatOperation>;
    using Value = std::optional<List>;

    RunOperations() = default;
    RunOperations(std::nullopt_t) {}  // NOLINT: as an optional
    RunOperations(Value value) : m_value(std::move(value)) {}  // NOLINT
    RunOperations(List list) : m_value(std::move(list)) {}  // NOLINT
    // Operations still to be decoded from the bytes pending refers to.
    static RunOperations deferred(std::shared_ptr<runoperations::Pending> pending);

    RunOperations& operator=(std::nullopt_t)
    {
        reset();
        return *this;
    }
    RunOperations& operator=(Value value)
    {
        dropPending();
        m_value = std::move(value);
        return *this;
    }
    RunOperations& operator=(List list)
    {
        dropPending();
        m_value = std::move(list);
        return *this;
    }

    // The value, decoded first if need be. Operations that fail to decode
    // read as none (the load that deferred them reads the file again; after
    // the load, see awaitsCopy).
    const Value& get() const { return m_pending ? decoded() : m_value; }
    // The value for writing.
    Value& edit();
    operator const Value&() const { return get(); }  // NOLINT: an optional

    explicit operator bool() const { return get().has_value(); }
    bool has_value() const { return get().has_value(); }
    const List& operator*() const { return *get(); }
    List& operator*() { return *edit(); }
    const List* operator->() const { return &*get(); }
    List* operator->() { return &*edit(); }
    const List& value() const { return get().value(); }
    List& value() { return edit().value(); }
    template <typename Fallback>
    List value_or(Fallback&& fallback) const
    {
        return get().value_or(std::forward<Fallback>(fallback));
    }
    void reset()
    {
        dropPending();
        m_value.reset();
    }
    template <typename... Arguments>
    List& emplace(Arguments&&... arguments)
    {
        dropPending();
        return m_value.emplace(std::forward<Arguments>(arguments)...);
    }

    // The bytes still to be decoded, if any (null once the run has its own value).
    const std::shared_ptr<runoperations::Pending>& pending() const { return m_pending; }
    // Whether they were not decoded yet.
    bool isUndecoded() const;
    // The bytes of those not decoded yet that the file's check let stand, as
    // the file holds them, for a save to write again; none when decoded, or
    // when the file cannot be read again (they are then decoded, or lost).
    std::optional<QByteArray> asWritten() const;
    // Whether operations the run had in the file it was loaded from failed
    // to be read back (for a save, or before an edit), and no copy of the
    // file that holds them was kept yet (runoperations::copyKept once one was).
    bool awaitsCopy() const;
    // Those that awaitsCopy() counts, added to into.
    void awaitingCopy(std::vector<std::shared_ptr<runoperations::Pending>>& into) const;
    // The size in the file of those not decoded yet, or 0.
    qsizetype undecodedBytes() const;

    friend bool operator==(const RunOperations& a, const RunOperations& b) { return a.get() == b.get(); }
    friend bool operator==(const RunOperations& a, const Value& b) { return a.get() == b; }
    friend bool operator==(const RunOperations& a, std::nullopt_t) { return !a.get(); }

private:
    const Value& decoded() const;
    // Lets go of the pending operations for a value of the run's own.
    void dropPending();

    std::shared_ptr<runoperations::Pending> m_pending;
    // Those that failed to decode, replaced by a value of the run's own.
    std::shared_ptr<runoperations::Pending> m_unkept;
    Value m_value;
};

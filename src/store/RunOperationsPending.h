#pragma once

#include "store/RunOperations.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace runoperations {

// The bytes of a history document that deferred operations are decoded
// from; released (its owner's release called) when the last of them has
// been decoded or dropped.
class Source {
public:
    Source(const char* begin, qsizetype size, std::function<void()> release)
        : m_begin(begin), m_size(size), m_release(std::move(release))
    {
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source()
    {
        if (m_release)
            m_release();
    }

    const char* begin() const { return m_begin; }
    qsizetype size() const { return m_size; }

private:
    const char* m_begin;
    qsizetype m_size;
    std::function<void()> m_release;
};

// One run's operations as bytes: the array, and the whole run element around
// it, decoded through Qt's tree when the direct reader does not take the
// array, as a run loaded at once would be.
struct Pending {
    std::shared_ptr<const Source> source;  // dropped once decoded
    const char* begin = nullptr;
    const char* end = nullptr;
    int depth = 0;  // the containers that enclose the array
    const char* runBegin = nullptr;
    const char* runEnd = nullptr;

    std::once_flag once;
    std::atomic<bool> decoded{false};
    bool failed = false;
    RunOperations::Value value;
};

// Decodes pending once (any thread); false when its bytes do not decode.
bool decode(Pending& pending);

}  // namespace runoperations

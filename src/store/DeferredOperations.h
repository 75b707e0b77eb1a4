#pragma once

#include "store/History.h"
#include "store/RunOperationsPending.h"

#include <functional>
#include <memory>
#include <vector>

// The runs' operations a load left undecoded: decoded on first use, or all
// at once by finish(), which tells whether the load is whole.
class DeferredOperations {
public:
    // The undecoded operations of history's runs; null when it has none.
    // source: the bytes they come from, held until finish() ends; unchanged:
    // whether the file is still as it was read.
    static std::shared_ptr<DeferredOperations> of(const History& history,
                                                  std::shared_ptr<const runoperations::Source> source,
                                                  std::function<bool()> unchanged);

    // Decodes every one of them not decoded yet, on up to threads threads
    // (any thread may call it, once). True when all decoded and the file was
    // unchanged at the end; false means the history is not what the file
    // holds, and the file must be read again whole.
    bool finish(int threads);

    qsizetype count() const { return qsizetype(m_pending.size()); }

private:
    std::vector<std::shared_ptr<runoperations::Pending>> m_pending;
    std::shared_ptr<const runoperations::Source> m_source;
    std::function<bool()> m_unchanged;
};

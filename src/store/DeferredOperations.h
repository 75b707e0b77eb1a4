#pragma once

#include "store/History.h"
#include "store/KeptHistoryFile.h"
#include "store/RunOperationsPending.h"

#include <memory>
#include <vector>

// The runs' operations a load left undecoded: decoded on first use. finish()
// tells whether the load is whole: with the file held, it checks that every
// one decodes and leaves them to be read from the file again on use;
// otherwise it decodes every one.
class DeferredOperations {
public:
    // The undecoded operations of history's runs; null when it has none.
    // source: the bytes they come from, held until finish() ends; file: the
    // file they were read from, held open, or null.
    static std::shared_ptr<DeferredOperations> of(const History& history,
                                                  std::shared_ptr<const runoperations::Source> source,
                                                  std::shared_ptr<const KeptHistoryFile> file);

    // Checks (or decodes) every one of them not decoded yet, on up to
    // threads threads (any thread may call it, once). True when all decode
    // and the file was unchanged at the end; false means the history is not
    // what the file holds, and the file must be read again whole.
    bool finish(int threads);

    qsizetype count() const { return qsizetype(m_pending.size()); }

private:
    std::vector<std::shared_ptr<runoperations::Pending>> m_pending;
    std::shared_ptr<const runoperations::Source> m_source;
    std::shared_ptr<const KeptHistoryFile> m_file;
};

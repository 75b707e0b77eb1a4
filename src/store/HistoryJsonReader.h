#pragma once

#include "store/History.h"
#include "store/RunOperationsPending.h"

#include <QByteArray>

#include <condition_variable>
#include <mutex>

// Decodes workspace.json without building Qt's JSON tree of the whole file.
// A quick scan splits the root object into its members and the conversations,
// runs and files into their elements; the elements are decoded in parallel
// straight into the records; the small rest of the root goes through Qt's
// tree. The result and every error (text and key path) are what decodeTree
// gives for the same bytes: an element the fast readers do not take is
// decoded through Qt's tree alone, and a document with a syntax error
// anywhere is handed whole to decodeTree for its exact message.
namespace historyjsonreader {

// How a decode went, for tests and benchmarks.
struct ReadReport {
    qsizetype directRecords = 0;  // elements read straight from the bytes
    qsizetype treeRecords = 0;    // elements that went through Qt's tree
    bool wholeTree = false;       // the whole document went to decodeTree
    int helperThreads = 0;        // threads started beside the calling one
};

// threads: 0 for one per core, as many as the document has work for (a small
// one decodes on the calling thread alone); 1 decodes on the calling thread
// alone.
// deferOperations: the runs' arrays of operations are left undecoded, as
// spans of these bytes (which it must hold) that each run decodes on first
// use; only their brackets and quotes are checked here.
History decode(const QByteArray& bytes, int threads = 0, ReadReport* report = nullptr,
               const std::shared_ptr<const runoperations::Source>& deferOperations = {});

// A document that another thread is still reading into one buffer, front to
// back: the bytes that came stay where they are.
class ArrivingBytes {
public:
    // The reading side: the first size bytes are in; last when no more come.
    void arrived(qsizetype size, bool last);
    // Blocks until at least size bytes came or no more will come; how many
    // came, and in last whether that is all.
    qsizetype waitFor(qsizetype size, bool& last);

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    qsizetype m_size = 0;
    bool m_last = false;
};

// The same decode over a document still arriving at begin: splitting and
// decoding go on while the rest is read. Returns once all of it came and was
// decoded (or the error found).
History decode(const char* begin, ArrivingBytes& arriving, int threads = 0, ReadReport* report = nullptr,
               const std::shared_ptr<const runoperations::Source>& deferOperations = {});

// Decodes started on this thread while one lives may be joined by others
// (join()): the start's read, which the load then waits for.
class JoinableHere {
public:
    JoinableHere();
    ~JoinableHere();
    JoinableHere(const JoinableHere&) = delete;
    JoinableHere& operator=(const JoinableHere&) = delete;

private:
    bool m_was;
};

// Decodes on this thread, and on as many more as make mostThreads with the
// decode's own, beside a joinable decode under way, until its elements are
// all taken; false at once when none is under way.
bool join(int mostThreads);

// The reference reading: QJsonDocument, then History::fromJson.
History decodeTree(const QByteArray& bytes);

}  // namespace historyjsonreader

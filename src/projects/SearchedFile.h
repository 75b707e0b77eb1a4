#pragma once

#include "projects/ProjectSearch.h"
#include "projects/process/DirectoryHandle.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace ProjectSearch {

// One regular file the walk found: a worker opens, reads and searches it, and
// the scan takes the outcome in walk order, applying the limits itself.
struct SearchedFile {
    enum class Outcome {
        skipped,    // could not be opened, stated or read, or too large
        notText,    // read (its bytes count) but binary, not UTF-8 or too large
        text,       // a text file without the query
        matched,    // a text file with the query: lines and blocks are set
        abandoned,  // the scan stopped before the file was done
    };
    struct Block {
        qsizetype line = 0;  // index of the matching line
        QString text;
        qsizetype size = 0;  // UTF-8 bytes
    };

    std::shared_ptr<const DirectoryHandle> folder;
    std::string name;
    QString prefix;  // the folder's path as shown, empty at the root

    Outcome outcome = Outcome::skipped;
    qint64 bytes = 0;
    qsizetype lines = 0;
    std::vector<Block> blocks;  // stops where the result or output limit would stop the scan
    std::exception_ptr failure;  // what process threw
    std::atomic<bool> done{false};

    // Runs on a worker; buffer is the worker's, reused from file to file.
    void process(const Options& options, const Limits& limits, const QByteArray& queryUtf8, QByteArray& buffer,
                 const std::atomic<bool>& stop);
};

}  // namespace ProjectSearch

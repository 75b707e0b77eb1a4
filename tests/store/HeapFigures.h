#pragma once

// The C library's heaps, for the benches: the bytes handed out and not had
// back, and the freed bytes the heaps still hold (free blocks between live ones).

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

struct HeapFigures {
    double inUseBytes = 0;
    double freeBytes = 0;
};

inline HeapFigures heapFigures()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream)
        return {};
    malloc_info(0, stream);
    std::fclose(stream);
    const QByteArray info(text, qsizetype(size));
    std::free(text);
    // The totals over every heap come last.
    auto last = [&](const char* tag) {
        const qsizetype at = info.lastIndexOf(tag);
        if (at < 0)
            return 0.0;
        const qsizetype from = info.indexOf("size=\"", at) + 6;
        return info.mid(from, info.indexOf('"', from) - from).toDouble();
    };
    const double free = last("<total type=\"fast\"") + last("<total type=\"rest\"");
    return {last("<system type=\"current\"") - free + last("<total type=\"mmap\""), free};
}

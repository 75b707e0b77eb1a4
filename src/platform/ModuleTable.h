#pragma once

#include "platform/AppLayout.h"

#include <QLibrary>
#include <QString>

// The entry table of a loadable module in the app's modules folder: the
// module's entry point returns it. Null when the module or its entry point is
// missing. Callers keep it in a static, so each module is looked up once.
template <typename Table>
const Table* moduleTable(const char* file, const char* entry)
{
    QLibrary library(AppLayout::current().modulesFolder + u'/' + QString::fromLatin1(file));
    const auto table = reinterpret_cast<const Table* (*)()>(library.resolve(entry));
    return table ? table() : nullptr;
}

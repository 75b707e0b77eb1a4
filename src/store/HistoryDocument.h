#pragma once

#include "store/History.h"

#include <QByteArray>

// workspace.json as bytes: compact UTF-8 JSON of the History.
namespace historydocument {

QByteArray encode(const History& history);
// Throws JsonDecodeError naming the key path (or the parse error) when the
// bytes are no valid history document.
History decode(const QByteArray& bytes);

}  // namespace historydocument

#pragma once

#include "store/History.h"

#include <QByteArray>

// The history file's bytes written directly, identical to
// QJsonDocument(history.toJson()).toJson(Compact) but without building the
// intermediate tree. Keys go out in sorted order, as QJsonObject keeps them.
namespace historyjsonwriter {

QByteArray encode(const History& history);

}  // namespace historyjsonwriter

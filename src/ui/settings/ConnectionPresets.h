#pragma once

#include "provider/APIConnection.h"

#include <QList>
#include <QString>
#include <optional>

// The built-in provider presets the connection editor offers as chips.
struct ConnectionPreset {
    QString name;
    QString url;
    QString note;
    std::optional<ConnectionProtocol> transport;
};

namespace connectionpresets {
// The 14 presets in chip order.
const QList<ConnectionPreset>& displayPresets();
bool isPresetName(const QString& name);
}  // namespace connectionpresets

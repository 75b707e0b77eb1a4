#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Whether a provider's error reply refuses image input; the one message to
// show in its place.
namespace visionrequesterror {

std::optional<QString> rejection(const QByteArray& body, int status);

}  // namespace visionrequesterror

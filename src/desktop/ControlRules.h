#pragma once

#include "platform/Accessibility.h"

#include <QString>
#include <optional>

// Which controls of another application the model may see, press or fill.
namespace controlrules {

// A text as read: trimmed, cut to its first 280 characters; none stays none.
std::optional<QString> clean(const std::optional<QString>& text);
// The name a control is listed under: its name, description or placeholder,
// else the static text that labels it.
std::optional<QString> label(const AccessibleElement& element);
// Whether a text names a credential or a one-time code.
bool sensitiveField(const QString& text);
bool isFillable(const AccessibleElement& element, const QString& label);
bool isPressable(const AccessibleElement& element);

}  // namespace controlrules

#pragma once

#include <QString>

#include <optional>

namespace fontconfigahead {

// Starts fontconfig's set-up (its configuration files and font caches, read
// once per process) on a thread of its own as the program starts, so that it
// overlaps the toolkit's start instead of waiting for the first font asked.
void start();

// Waits for the set-up started, if any; called before the toolkit's font
// database is first used, so that it does not read it all a second time.
void finish();

// Whether fontconfig lists a font whose first family name is exactly `family`
// (the name the toolkit's font database files that font under); none when
// fontconfig cannot be asked.
std::optional<bool> namesFamily(const QString& family);

}  // namespace fontconfigahead

#pragma once

// Whether assistive technologies may read other applications: the session's
// accessibility bus answers and its org.a11y.Status.IsEnabled is true.
namespace accessibilitystatus {

// These three only read: a bus not running is not started.
bool busAnswers();
bool enabled();
bool granted();
// Turns IsEnabled on, starting the bus where the session can; false when the
// bus refuses or is missing.
bool enable();
// Opens the desktop's accessibility settings; false when no known settings
// program is installed.
bool openSettings();

}  // namespace accessibilitystatus

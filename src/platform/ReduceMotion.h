#pragma once

// Whether the desktop asks for reduced motion: GNOME's enable-animations is
// false. Read once; false where the setting does not exist.
namespace reducemotion {

bool enabled();
// Reads the desktop's setting now, on any thread, for a later enabled().
void prepare();
// Tests and the bench fix the answer for the whole process.
void setOverride(bool reduce);

}  // namespace reducemotion

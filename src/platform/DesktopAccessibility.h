#pragma once

#include <functional>

// The desktop's motion and transparency preferences as the skin views read
// them: reduce motion is GNOME's "enable-animations" turned off, when that
// setting can be read; reduce transparency has no desktop setting and is off.
// Tests install their own readers.
namespace desktopaccessibility {

bool reduceMotion();
bool reduceTransparency();

// Empty functions put the desktop's readers back.
void setReaders(std::function<bool()> reduceMotion, std::function<bool()> reduceTransparency);

}  // namespace desktopaccessibility

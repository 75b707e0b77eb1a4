#pragma once

#include <functional>

// Processes events until done holds or limitMs of real time passed.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 15000);

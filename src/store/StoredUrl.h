#pragma once

// The stored URL lives in base so that records below the store can use it.
#include "base/StoredUrl.h"

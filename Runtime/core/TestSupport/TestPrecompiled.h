#pragma once
// Precompiled once per build configuration and shared by every test executable
// (cmake/VeltoTargets.cmake): GoogleTest and the standard headers most tests
// include, parsed once instead of once per translation unit. Only headers that
// behave the same whatever a test defines belong here; tests still include what
// they use, as they would without the precompiled header.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

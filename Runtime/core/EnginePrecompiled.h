#pragma once
// Precompiled once per build configuration and shared by every engine library
// (cmake/VeltoTargets.cmake): the standard headers most engine files include,
// parsed once instead of once per translation unit. Standard headers only, so
// that no engine file sees a declaration it does not include itself; files
// still include what they use, as they would without the precompiled header.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

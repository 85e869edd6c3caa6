#pragma once
// The Light properties animation clips drive (binding type 25), keyed by the
// CRC-32 of their names. A write goes to the light's private record and
// recomputes what depends on it; "m_CookieSize" and "m_SpotAngle" are
// validated first. Main thread.
#include <cstdint>

class GenericPropertyBinding;

constexpr uint8_t kLightBindingCustomType = 25;
const GenericPropertyBinding& GetLightAnimationBinding();

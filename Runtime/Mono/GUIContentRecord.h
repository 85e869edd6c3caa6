#pragma once
// The native form of a script-side GUI content (a text, a tooltip and an
// image). It lives below the GUI module because the module's interface
// (IIMGUI) passes it from the natives to the module's drawing and measuring.
#include <string>

#include "Runtime/objects/BaseObject.h"

struct GUIContentRecord
{
    std::u16string text;
    std::u16string tooltip;
    InstanceID image = 0;
};

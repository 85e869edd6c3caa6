#pragma once
// The interfaces through which components take part in layout: size sources
// report minimum, preferred and flexible sizes (a negative size offers no
// value), arrangers place their rectangle or their children, containers
// (layout groups) and self-arrangers (fitters) are arrangers of two kinds,
// and an opt-out keeps a rectangle out of its group's layout.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine::UI
{
class ILayoutSizeSource
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void MeasureHorizontal() = 0;
    virtual void MeasureVertical() = 0;
    virtual float WidthMinimum() = 0;
    virtual float WidthPreferred() = 0;
    virtual float WidthFlexible() = 0;
    virtual float HeightMinimum() = 0;
    virtual float HeightPreferred() = 0;
    virtual float HeightFlexible() = 0;
    virtual int32_t SizePriority() = 0;
};

class ILayoutArranger
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void ArrangeHorizontal() = 0;
    virtual void ArrangeVertical() = 0;
};

class ILayoutContainer : public ILayoutArranger
{
public:
    static constexpr bool kScriptInterface = true;
};

class ISelfArranger : public ILayoutArranger
{
public:
    static constexpr bool kScriptInterface = true;
};

class ILayoutOptOut
{
public:
    static constexpr bool kScriptInterface = true;
    virtual bool ExcludedFromLayout() = 0;
};

void DescribeLayoutInterfaces(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI

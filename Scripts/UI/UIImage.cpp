/*
 * Describes the UI library's classes to the script runtime and registers them as one image.
 * RegisterUIImage hands the runtime a callback, which adds the library's own classes and then
 * calls the host's extension, if one is set. The extension is held in a file-level pointer that is
 * read only when the callback runs, so a host must set it before the runtime builds the image.
 */
#include "Scripts/UI/UIImage.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/UI/Controls/Button.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/ClippableGraphic.h"
#include "Scripts/UI/Controls/ClipperTable.h"
#include "Scripts/UI/Controls/Dropdown.h"
#include "Scripts/UI/Controls/EventTrigger.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/InputField.h"
#include "Scripts/UI/Controls/Layout/Fitters.h"
#include "Scripts/UI/Controls/Layout/LayoutGroups.h"
#include "Scripts/UI/Controls/LayoutRebuildRequest.h"
#include "Scripts/UI/Controls/Mask.h"
#include "Scripts/UI/Controls/MaskQuery.h"
#include "Scripts/UI/Controls/MeshEffects.h"
#include "Scripts/UI/Controls/OrderedIndexSet.h"
#include "Scripts/UI/Controls/PropertySetter.h"
#include "Scripts/UI/Controls/RawImage.h"
#include "Scripts/UI/Controls/RectMask2D.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/UI/Controls/ScrollRect.h"
#include "Scripts/UI/Controls/Scrollbar.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/UI/Controls/Slider.h"
#include "Scripts/UI/Controls/StencilMaterialCache.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/Controls/TransitionColors.h"
#include "Scripts/UI/Controls/Tweens.h"
#include "Scripts/UI/Controls/VertexHelper.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"
#include "Scripts/UI/EventSystem/PhysicsRaycaster.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/EventSystem/TouchInputModule.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/UI/EventSystem/UIEventData.h"

namespace VeltoEngine::UI
{
namespace
{
// Null means that no host classes are appended.
UIImageExtension s_UIImageExtension = nullptr;

// The library's classes go in first, so an extension can build on classes that are already in the
// image.
void DescribeWholeUIImage(ambrel::ImageBuilder& image)
{
    DescribeUIImage(image);
    if (s_UIImageExtension != nullptr)
        s_UIImageExtension(image);
}
} // namespace

// Adds the library's classes alone; the host's extension is left to the registered callback. A new
// UI class needs an entry here or in one of the Describe functions called below, otherwise the
// image does not list it.
void DescribeUIImage(ambrel::ImageBuilder& image)
{
    image.Add<UIComponentBase>("VeltoEngine.UI", "UIComponentBase");
    // The number after the backquote is the count of type parameters, as in .NET metadata names,
    // and must agree with the argument after it. Only the open definition is added here, not a
    // closed type such as a pool of one particular class.
    image.AddGenericDefinition("VeltoEngine.UI", "RecyclePool`1", 1, false);
    image.AddGenericDefinition("VeltoEngine.UI", "ListRecycler`1", 1, false);
    image.AddGenericDefinition("VeltoEngine.UI", "OrderedIndexSet`1", 1, false);
    DescribeClipperClasses(image);
    DescribeRebuildQueueClasses(image);
    DescribeVertexHelperClasses(image);
    DescribeLayoutRequestClasses(image);
    image.Add<PropertySetter>("VeltoEngine.UI", "PropertySetter");
    DescribeTweenClasses(image);
    image.Add<TransitionColors>("VeltoEngine.UI", "TransitionColors");
    image.Add<TransitionTriggers>("VeltoEngine.UI", "TransitionTriggers");
    DescribeGraphicClasses(image);
    DescribeEventRecordClasses(image);
    DescribeDispatchClasses(image);
    DescribeRaycasterClasses(image);
    DescribeInputModuleClasses(image);
    DescribeEventSystemClasses(image);
    DescribeStandaloneModuleClasses(image);
    DescribeGraphicRaycasterClasses(image);
    DescribePhysicsRaycasterClasses(image);
    DescribeSelectableClasses(image);
    DescribeButtonClasses(image);
    DescribeToggleClasses(image);
    DescribeMaskQueryClasses(image);
    DescribeStencilCacheClasses(image);
    DescribeTouchModuleClasses(image);
    DescribeEventTriggerClasses(image);
    DescribeLayoutGroupClasses(image);
    DescribeFitterClasses(image);
    DescribeScrollbarClasses(image);
    DescribeSliderClasses(image);
    DescribeScrollRectClasses(image);
    DescribeDropdownClasses(image);
    DescribeClippableGraphicClasses(image);
    DescribeMaskClasses(image);
    DescribeRectMaskClasses(image);
    DescribeImageClasses(image);
    DescribeRawImageClasses(image);
    DescribeMeshEffectClasses(image);
    DescribeTextClasses(image);
    DescribeInputFieldClasses(image);
}

// There is a single slot: a second call replaces the first extension rather than adding to it, and
// null removes it. A host with several sets of classes must gather them behind one function.
void SetUIImageExtension(UIImageExtension extension)
{
    s_UIImageExtension = extension;
}

bool RegisterUIImage()
{
    // The static local makes the registration run once, on the first call, even when threads race
    // to it. Later calls return the stored result, so a failed registration is not tried again.
    // The wrapper is registered rather than DescribeUIImage, since the extension would otherwise
    // be left out.
    static const bool s_Registered = RuntimeRegisterImage(kUIImageName, &DescribeWholeUIImage);
    return s_Registered;
}
} // namespace VeltoEngine::UI

/*
 * Ties the cached script classes and methods of the animation, text rendering, UI, immediate-mode
 * GUI and physics modules to their names in script code. Each table row gives the offset of a
 * field in a cache struct and the namespace, class and optional method that belong to it. A
 * ScriptClassCacheHolder combines one struct with one table, and the accessor functions at the end
 * hand out the holder's struct. The tables have internal linkage, so other code reaches these
 * holders only through those functions.
 */
#include "Runtime/Mono/ModuleScriptingClasses.h"

#include <iterator>

#include "Runtime/Mono/ScriptClassCacheHolder.h"

namespace
{
// A null fourth column means that the field stands for the class itself; otherwise it names a
// method of that class. Rows find their field by offsetof, so the struct's fields can be reordered
// freely, but the offset must come from the struct this table is paired with. The names are plain
// strings: the compiler will not notice when a script class is renamed. The six playable classes
// live in VeltoEngine.Experimental.Director, the rest in VeltoEngine.
const ScriptClassCacheEntry kAnimationScriptingClassesEntries[] = {
    {offsetof(AnimationScriptingClasses, animationEvent), "VeltoEngine", "AnimationEvent", nullptr, true},
    {offsetof(AnimationScriptingClasses, animationState), "VeltoEngine", "AnimationState", nullptr, false},
    {offsetof(AnimationScriptingClasses, animator), "VeltoEngine", "Animator", nullptr, false},
    {offsetof(AnimationScriptingClasses, animatorClipInfo), "VeltoEngine", "AnimatorClipInfo", nullptr, false},
    {offsetof(AnimationScriptingClasses, animatorControllerParameter), "VeltoEngine", "AnimatorControllerParameter",
     nullptr, false},
    {offsetof(AnimationScriptingClasses, animatorStateInfo), "VeltoEngine", "AnimatorStateInfo", nullptr, true},
    {offsetof(AnimationScriptingClasses, animatorTransitionInfo), "VeltoEngine", "AnimatorTransitionInfo", nullptr,
     true},
    {offsetof(AnimationScriptingClasses, animationClipPlayable), "VeltoEngine.Experimental.Director",
     "AnimationClipPlayable", nullptr, true},
    {offsetof(AnimationScriptingClasses, animationLayerMixerPlayable), "VeltoEngine.Experimental.Director",
     "AnimationLayerMixerPlayable", nullptr, true},
    {offsetof(AnimationScriptingClasses, animationMixerPlayable), "VeltoEngine.Experimental.Director",
     "AnimationMixerPlayable", nullptr, true},
    {offsetof(AnimationScriptingClasses, animationOffsetPlayable), "VeltoEngine.Experimental.Director",
     "AnimationOffsetPlayable", nullptr, true},
    {offsetof(AnimationScriptingClasses, animationPlayable), "VeltoEngine.Experimental.Director", "AnimationPlayable",
     nullptr, true},
    {offsetof(AnimationScriptingClasses, animatorControllerPlayable), "VeltoEngine.Experimental.Director",
     "AnimatorControllerPlayable", nullptr, true},
    {offsetof(AnimationScriptingClasses, humanBone), "VeltoEngine", "HumanBone", nullptr, true},
    {offsetof(AnimationScriptingClasses, sharedBetweenAnimatorsAttribute), "VeltoEngine",
     "SharedBetweenAnimatorsAttribute", nullptr, true},
    {offsetof(AnimationScriptingClasses, skeletonBone), "VeltoEngine", "SkeletonBone", nullptr, true},
    {offsetof(AnimationScriptingClasses, stateMachineBehaviour), "VeltoEngine", "StateMachineBehaviour", nullptr, true},
};

// The last column is chosen row by row: here it is true only for the Font method and false for the
// five classes, so a new row should not simply copy its neighbour.
const ScriptClassCacheEntry kTextRenderingScriptingClassesEntries[] = {
    {offsetof(TextRenderingScriptingClasses, characterInfo), "VeltoEngine", "CharacterInfo", nullptr, false},
    {offsetof(TextRenderingScriptingClasses, fontInvokeTextureRebuiltInternal), "VeltoEngine", "Font",
     "InvokeTextureRebuilt_Internal", true},
    {offsetof(TextRenderingScriptingClasses, textGenerator), "VeltoEngine", "TextGenerator", nullptr, false},
    {offsetof(TextRenderingScriptingClasses, uiCharInfo), "VeltoEngine", "UICharInfo", nullptr, false},
    {offsetof(TextRenderingScriptingClasses, uiLineInfo), "VeltoEngine", "UILineInfo", nullptr, false},
    {offsetof(TextRenderingScriptingClasses, uiVertex), "VeltoEngine", "UIVertex", nullptr, false},
};

// A single row, for a method: Canvas appears only as the class that owns SendWillRenderCanvases
// and has no field of its own.
const ScriptClassCacheEntry kUIScriptingClassesEntries[] = {
    {offsetof(UIScriptingClasses, canvasSendWillRenderCanvases), "VeltoEngine", "Canvas", "SendWillRenderCanvases",
     true},
};

// Eight of the eleven rows name methods, and five of those belong to GUIUtility. Each method needs
// its own row and field, with the class name repeated. GUISkin, GUIStyle and SliderState are the
// rows for classes.
const ScriptClassCacheEntry kIMGUIScriptingClassesEntries[] = {
    {offsetof(IMGUIScriptingClasses, eventInternalMakeMasterEventCurrent), "VeltoEngine", "Event",
     "Internal_MakeMasterEventCurrent", true},
    {offsetof(IMGUIScriptingClasses, guiCallWindowDelegate), "VeltoEngine", "GUI", "CallWindowDelegate", true},
    {offsetof(IMGUIScriptingClasses, guiSkin), "VeltoEngine", "GUISkin", nullptr, true},
    {offsetof(IMGUIScriptingClasses, guiStyle), "VeltoEngine", "GUIStyle", nullptr, true},
    {offsetof(IMGUIScriptingClasses, guiTargetAttributeGetGUITargetAttrValue), "VeltoEngine", "GUITargetAttribute",
     "GetGUITargetAttrValue", true},
    {offsetof(IMGUIScriptingClasses, guiUtilityEndContainerGUIFromException), "VeltoEngine", "GUIUtility",
     "EndContainerGUIFromException", true},
    {offsetof(IMGUIScriptingClasses, guiUtilityEndGUIFromException), "VeltoEngine", "GUIUtility", "EndGUIFromException",
     true},
    {offsetof(IMGUIScriptingClasses, guiUtilityProcessEvent), "VeltoEngine", "GUIUtility", "ProcessEvent", true},
    {offsetof(IMGUIScriptingClasses, guiUtilityBeginGUI), "VeltoEngine", "GUIUtility", "BeginGUI", true},
    {offsetof(IMGUIScriptingClasses, guiUtilityEndGUI), "VeltoEngine", "GUIUtility", "EndGUI", true},
    {offsetof(IMGUIScriptingClasses, sliderState), "VeltoEngine", "SliderState", nullptr, true},
};
// Physics is named twice, once for each method, and has no row as a class. This table is also
// given out whole by PhysicsScriptingClassesEntries, so its rows are visible outside the holder.
const ScriptClassCacheEntry kPhysicsScriptingClassesEntries[] = {
    {offsetof(PhysicsScriptingClasses, collision), "VeltoEngine", "Collision", nullptr, true},
    {offsetof(PhysicsScriptingClasses, contactPoint), "VeltoEngine", "ContactPoint", nullptr, false},
    {offsetof(PhysicsScriptingClasses, controllerColliderHit), "VeltoEngine", "ControllerColliderHit", nullptr, true},
    {offsetof(PhysicsScriptingClasses, physicsRaycast), "VeltoEngine", "Physics", "Raycast", true},
    {offsetof(PhysicsScriptingClasses, physicsRaycastAll), "VeltoEngine", "Physics", "RaycastAll", true},
    {offsetof(PhysicsScriptingClasses, raycastHit), "VeltoEngine", "RaycastHit", nullptr, false},
};

using PhysicsScriptingClassesHolder = ScriptClassCacheHolder<PhysicsScriptingClasses, kPhysicsScriptingClassesEntries>;
} // namespace

// The struct type and the table together select the holder, so the two template arguments have to
// match: rows of another struct would compile, but their offsets would point at the wrong fields.
AnimationScriptingClasses* AnimationScriptingClassesInstance()
{
    return ScriptClassCacheHolder<AnimationScriptingClasses, kAnimationScriptingClassesEntries>::Instance();
}

TextRenderingScriptingClasses* TextRenderingScriptingClassesInstance()
{
    return ScriptClassCacheHolder<TextRenderingScriptingClasses, kTextRenderingScriptingClassesEntries>::Instance();
}

UIScriptingClasses* UIScriptingClassesInstance()
{
    return ScriptClassCacheHolder<UIScriptingClasses, kUIScriptingClassesEntries>::Instance();
}

IMGUIScriptingClasses* IMGUIScriptingClassesInstance()
{
    return ScriptClassCacheHolder<IMGUIScriptingClasses, kIMGUIScriptingClassesEntries>::Instance();
}

// Uses the shared alias so that this function and PhysicsScriptingClassesIfBuilt name the same
// holder, and thus the same cached struct.
PhysicsScriptingClasses* PhysicsScriptingClassesInstance()
{
    return PhysicsScriptingClassesHolder::Instance();
}

// Asks the holder through IfBuilt where the function above uses Instance; callers have to be ready
// for null.
PhysicsScriptingClasses* PhysicsScriptingClassesIfBuilt()
{
    return PhysicsScriptingClassesHolder::IfBuilt();
}

// Hands out the constant table itself, which lives as long as the program, so the caller must not
// free it.
const ScriptClassCacheEntry* PhysicsScriptingClassesEntries(size_t& count)
{
    // Counted from the array at compile time, six at present, so adding a row needs no change
    // here. This works only while the table is declared as an array and not as a pointer.
    count = std::size(kPhysicsScriptingClassesEntries);
    return kPhysicsScriptingClassesEntries;
}

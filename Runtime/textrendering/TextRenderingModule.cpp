/*
 * Ties the text layout cache and the fonts to the engine's life cycle. RegisterTextRenderingModule
 * puts load and unload functions into the module lists; loading publishes a module object that
 * forwards its calls to the cache and the font, claims a player-loop slot for garbage collection
 * and hooks the flush and rebuild callbacks. Unloading takes back the object and the slot and
 * empties the cache, while the hooked callbacks stay registered. The last function passes a font's
 * texture rebuild on to its script object.
 */
#include "Runtime/textrendering/TextRenderingModule.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextMesh.h"
#include "Runtime/textrendering/TextMeshGenerator.h"

namespace
{
constexpr int kTextGarbageCollectSlot = 119;
bool s_TextCallbacksRegistered = false;

void TextRenderingModuleLoad(ModuleLifecycleCallbacks*)
{
    LoadTextRenderingModule();
}

// Fills the place in list 1, a step in which this module has no work to do.
void TextRenderingModuleNothing(ModuleLifecycleCallbacks*) {}

void TextRenderingModuleUnload(ModuleLifecycleCallbacks*)
{
    UnloadTextRenderingModule();
}

// Goes straight to the static cache and not through the module object, so the callback lists can
// still call it after an unload.
void TextRenderingFlush()
{
    TextRendering::TextMeshGenerator::Flush();
}

void TextRenderingGarbageCollect()
{
    TextRendering::TextMeshGenerator::GarbageCollect();
}
} // namespace

// The generator returned stays owned by the cache. A caller does not delete it, and asks for it
// again while it is in use, since only Get renews its frame stamp.
TextRendering::TextMeshGenerator* TextRenderingModule::GetGenerator(const uint16_t* text, int32_t length,
                                                                    TextRendering::Font* font, int32_t anchor,
                                                                    int32_t alignment, bool richText, bool pixelCorrect,
                                                                    ColorRGBA32 colour, int32_t fontSize,
                                                                    float wrapWidth, float tabSize, float lineSpacing,
                                                                    float snapUnit, int32_t fontStyle)
{
    return TextRendering::TextMeshGenerator::Get(text, length, font, anchor, alignment, richText, pixelCorrect, colour,
                                                 fontSize, wrapWidth, tabSize, lineSpacing, snapUnit, fontStyle);
}

Vector2f TextRenderingModule::GetCursorPosition(const TextRendering::TextMeshGenerator& generator, const Rectf& rect,
                                                int32_t index)
{
    return generator.GetCursorPosition(rect, index);
}

int32_t TextRenderingModule::GetCursorIndex(const TextRendering::TextMeshGenerator& generator, const Rectf& rect,
                                            const Vector2f& point)
{
    return generator.GetCursorIndex(rect, point);
}

void TextRenderingModule::Flush()
{
    TextRendering::TextMeshGenerator::Flush();
}

// Measured by the font directly; no layout is made or looked up in the cache.
int32_t TextRenderingModule::GetCharacterIndexAtOffset(TextRendering::Font& font, const uint16_t* text, int32_t length,
                                                       int32_t size, int32_t style, float offset)
{
    return font.GetCharacterIndexAtOffset(text, length, size, style, offset);
}

void RegisterTextRenderingModule()
{
    static bool s_TextModuleRegistered = false;
    // A second call would put the same callbacks into the lists again, and each load and unload
    // would then run twice.
    if (s_TextModuleRegistered)
        return;
    s_TextModuleRegistered = true;
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    block->lists[0].Register(&TextRenderingModuleLoad);
    block->lists[1].Register(&TextRenderingModuleNothing);
    block->lists[2].Register(&TextRenderingModuleUnload);
}

void LoadTextRenderingModule()
{
    // Loading again without an unload keeps the object already published, so pointers to it stay
    // valid.
    if (ModuleRegistry::TextRendering() != nullptr)
        return;
    // The label has to be the same kMemFont that UnloadTextRenderingModule passes to
    // DeleteLabeled.
    ModuleRegistry::SetTextRendering(NewObjectLabeled<TextRenderingModule>(kMemFont, __FILE__, __LINE__));
    SetPlayerLoopSlot(kTextGarbageCollectSlot, &TextRenderingGarbageCollect);
    // The lists live as long as the process: registered once, however often
    // the module loads.
    if (!s_TextCallbacksRegistered)
    {
        s_TextCallbacksRegistered = true;
        GetEngineCallbacks().SceneIntegrated.Register(&TextRenderingFlush);
        GfxDeviceCallbackLists& lists = GetGfxDeviceCallbackLists();
        // Cached meshes hold texture coordinates into the font textures, so layouts are dropped as
        // well as the dynamic font textures rebuilt.
        lists.spriteAndText.Register(&TextRenderingFlush);
        lists.textureAndText.Register(&TextRendering::RebuildAllDynamicFontTextures);
    }
}

void UnloadTextRenderingModule()
{
    auto* module = static_cast<TextRenderingModule*>(ModuleRegistry::TextRendering());
    // An unload without a load before it deletes nothing, but still clears the slot and the cache.
    if (module != nullptr)
        DeleteLabeled(module, kMemFont);
    ModuleRegistry::SetTextRendering(nullptr);
    SetPlayerLoopSlot(kTextGarbageCollectSlot, nullptr);
    // Done here because, with the slot cleared, no later collection would destroy the remaining
    // meshes.
    TextRendering::TextMeshGenerator::Flush();
}

void RegisterTextRenderingClasses()
{
    TextRendering::Font::RegisterClass();
    TextRenderingPrivate::TextMesh::RegisterClass();
}

namespace TextRendering
{
void Font::InvokeTextureRebuiltCallback()
{
    // Only a font that already has a script object tells the script side.
    if (!GetScriptWrapperHandle().HasHandle())
        return;
    // A handle can outlive its script object; the target is then null and there is nobody to tell.
    auto wrapper = static_cast<ScriptingObjectPtr>(GetScriptWrapperHandle().GetTarget());
    if (wrapper == nullptr)
        return;
    TextRenderingScriptingClasses* classes = TextRenderingScriptingClassesInstance();
    // Without the script classes or the method, the notice is dropped silently.
    if (classes == nullptr || !classes->fontInvokeTextureRebuiltInternal)
        return;
    ScriptCall call;
    // The script method is static, so the font's script object travels as its one argument.
    call.InitStatic(classes->fontInvokeTextureRebuiltInternal.method);
    call.PushObject(wrapper);
    call.Run();
}
} // namespace TextRendering

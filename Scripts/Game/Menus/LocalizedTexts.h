#pragma once
// Scene content kept in the player's language. Each component subscribes to
// the Localizer's language change when it wakes and unsubscribes when it is
// destroyed; on a change the two text components swap the text mesh's font
// for the language's (the engine's built-in font when the language has none)
// and reload their text, and LocalisedTexture reloads its texture.
// LoadingTexts also shrinks its text to fit a box. A text whose object is
// inactive is fitted on its first update after it becomes active again (the
// renderer's bounds are empty while it is inactive). Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
// A localised text fitted into a box: its character size shrinks until the
// text's bounds fit, and never grows past maxCharacterSize.
class LoadingTexts : public VeltoEngine::MonoBehaviour
{
public:
    // The engine's built-in font, used for a language without a font entry.
    static constexpr const char* kBuiltinFont = "DejaVuSans.ttf";

    Ref<VeltoEngine::TextMesh> text;
    Ref<System::String> key;
    float maxCharacterSize = 1.0f;
    // World units: x the width, y the height.
    VeltoEngine::Vector3 box{2.0f, 2.0f, 0.0f};
    // False leaves the text as code sets it.
    bool localise = true;
    Ref<VeltoEngine::Renderer> textRenderer;
    Ref<VeltoEngine::Texture> fontTexture;
    Ref<VeltoEngine::Font> font;
    int32_t language = 0;
    bool fitPending = false;
    Ref<LanguageChangedHandler> languageHandler;

    void Awake();
    void Start();
    void Update();
    void OnDestroy();

    void SetText(Ref<System::String> value);
    Ref<System::String> GetText();
    void Fit();
    void CheckLanguage();
    void OnLanguageChanged(int32_t index);
    virtual void ApplyFont(int32_t index);
    virtual void Refresh();
    // The editor's outline: the text's bounds, and the fit box (red) placed
    // at the object by the text's anchor.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<LoadingTexts>& c);

private:
    // Fits now on an active object, else on the next update.
    void FitWhenActive();
};

// A localised text without fitting.
class LocalisedLabel : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::TextMesh> text;
    Ref<System::String> key;
    bool localise = true;
    Ref<VeltoEngine::Renderer> textRenderer;
    Ref<VeltoEngine::Texture> fontTexture;
    Ref<VeltoEngine::Font> font;
    int32_t language = 0;
    Ref<LanguageChangedHandler> languageHandler;

    void Awake();
    void Start();
    void OnDestroy();

    void SetText(Ref<System::String> value);
    Ref<System::String> GetText();
    void CheckLanguage();
    void OnLanguageChanged(int32_t index);
    virtual void ApplyFont(int32_t index);
    virtual void Refresh();

    static void DescribeClass(ambrel::ClassBuilder<LocalisedLabel>& c);
};

// A material texture of a localisation key, in the current language.
class LocalisedTexture : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kTextureProperty = "_MainTex";

    Ref<System::String> key;
    Ref<VeltoEngine::Material> material;
    Ref<LanguageChangedHandler> languageHandler;

    void Awake();
    void Start();
    void OnDestroy();
    void OnLanguageChanged(int32_t index);
    // A key without a texture in the language logs an error and leaves the
    // material as it is.
    void Refresh();

    static void DescribeClass(ambrel::ClassBuilder<LocalisedTexture>& c);
};
} // namespace tovanix

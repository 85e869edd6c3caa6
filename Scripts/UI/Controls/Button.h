#pragma once
// VeltoEngine.UI.Button: a selectable that raises onClick on a left click or
// a submit. A submit also shows the pressed look for the fade duration (in
// unscaled time) before the current state shows again.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/Coroutine.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/VeltoEngine/Events.h"

namespace VeltoEngine::UI
{
class ButtonClickEvent : public Events::VeltoEvent<>
{
public:
    VELTO_OWN_EVENT_TYPE;
    void Ctor() { Events::VeltoEvent<>::Ctor(); }

    static void DescribeClass(ambrel::ClassBuilder<ButtonClickEvent>& c);
};

class Button;

// The submit flash: waits the fade time a frame at a time, then shows the
// button's current state again.
class ButtonSubmitFlash : public System::Object, public System::Collections::IEnumerator, public System::IDisposable
{
public:
    bool MoveNext() override;
    Ref<System::Object> get_Current() override { return current; }
    void Reset() override;
    void Dispose() override
    {
        disposing = true;
        state = -1;
    }

    float fadeTime = 0.0f;
    float elapsed = 0.0f;
    Ref<Button> button;
    Ref<System::Object> current;
    bool disposing = false;
    int32_t state = 0; // 0 start, 1 waiting, -1 finished

    static void DescribeClass(ambrel::ClassBuilder<ButtonSubmitFlash>& c);
};

class Button : public Selectable, public IPointerClickReceiver, public ISubmitReceiver
{
public:
    void Ctor();

    Ref<ButtonClickEvent> get_onClick() { return onClick; }
    void set_onClick(Ref<ButtonClickEvent> value) { onClick = value; }

    void OnPointerClick(Ref<PointerEvent> record) override;
    void OnSubmit(Ref<UIEventData> record) override;

    Ref<ButtonClickEvent> onClick;

    static void DescribeClass(ambrel::ClassBuilder<Button>& c);

private:
    void FireClick();
};

void DescribeButtonClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI

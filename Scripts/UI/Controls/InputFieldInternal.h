#pragma once
// What the input field's files share: the string helpers of the text model
// and the two routines the field starts (the caret's blink and the drag that
// left the text). Included only by the InputField*.cpp files.
#include "Scripts/UI/Controls/InputField.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"

namespace VeltoEngine::UI
{
namespace InputFieldText
{
inline bool FieldIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

inline std::u16string Units(System::String* text)
{
    return text != nullptr ? std::u16string(text->Chars(), static_cast<size_t>(text->Length())) : std::u16string();
}

inline Ref<System::String> MakeString(const std::u16string& units)
{
    return System::String::NewUtf16(units.data(), static_cast<int32_t>(units.size()));
}

inline int32_t LengthOf(System::String* text)
{
    return text != nullptr ? text->Length() : 0;
}

inline bool SameString(System::String* a, System::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->ContentEquals(b);
}
} // namespace InputFieldText

// The caret's blink: toggles the visible flag from the time since the last
// caret move, one check a frame, while the field is focused.
class CaretBlinkRoutine : public System::Object, public System::Collections::IEnumerator
{
public:
    void Ctor(Ref<InputField> owner) { field = owner; }
    bool MoveNext() override
    {
        if (state == 0)
        {
            field->caretVisible = true;
            state = 1;
            return true;
        }
        if (state != 1)
            return false;
        if (!field->isFocused || field->blinkRate <= 0.0f)
        {
            state = -1;
            if (field->blinkRoutine.GetObject() == static_cast<System::Object*>(this))
                field->blinkRoutine = nullptr;
            return false;
        }
        field->BlinkStep();
        return true;
    }
    Ref<System::Object> get_Current() override { return nullptr; }
    void Reset() override { Raise<System::NotSupportedException>("A caret blink cannot be reset."); }

    Ref<InputField> field;
    int32_t state = 0;

    static void DescribeClass(ambrel::ClassBuilder<CaretBlinkRoutine>& c)
    {
        constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
        c.Flags(ambrel::kTypeAttrSealed)
            .Implements<System::Collections::IEnumerator>()
            .Field("field", &CaretBlinkRoutine::field, ambrel::kFieldPrivate)
            .Field("state", &CaretBlinkRoutine::state, ambrel::kFieldPrivate)
            .Constructor<&CaretBlinkRoutine::Ctor>()
            .Method<&CaretBlinkRoutine::MoveNext>("MoveNext", kVirtual)
            .Method<&CaretBlinkRoutine::get_Current>("get_Current", kVirtual)
            .Method<&CaretBlinkRoutine::Reset>("Reset", kVirtual);
    }
};

// A drag that left the text's rectangle: moves the focus toward the pointer
// every short while until the drag ends or comes back.
class DragOutsideRoutine : public System::Object, public System::Collections::IEnumerator
{
public:
    void Ctor(Ref<InputField> owner, Ref<PointerEvent> pointer)
    {
        field = owner;
        record = pointer;
    }
    bool MoveNext() override
    {
        if (!field->DragStillOutside())
        {
            if (field->dragRoutine.GetObject() == static_cast<System::Object*>(this))
                field->dragRoutine = nullptr;
            current = nullptr;
            return false;
        }
        field->DragOutsideStep(record);
        current = New<RealtimeWait>(field->get_MultiLine() ? 0.1f : 0.05f);
        return true;
    }
    Ref<System::Object> get_Current() override { return current; }
    void Reset() override { Raise<System::NotSupportedException>("A caret drag cannot be reset."); }

    Ref<InputField> field;
    Ref<PointerEvent> record;
    Ref<System::Object> current;

    static void DescribeClass(ambrel::ClassBuilder<DragOutsideRoutine>& c)
    {
        constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
        c.Flags(ambrel::kTypeAttrSealed)
            .Implements<System::Collections::IEnumerator>()
            .Field("field", &DragOutsideRoutine::field, ambrel::kFieldPrivate)
            .Field("record", &DragOutsideRoutine::record, ambrel::kFieldPrivate)
            .Field("current", &DragOutsideRoutine::current, ambrel::kFieldPrivate)
            .Constructor<&DragOutsideRoutine::Ctor>()
            .Method<&DragOutsideRoutine::MoveNext>("MoveNext", kVirtual)
            .Method<&DragOutsideRoutine::get_Current>("get_Current", kVirtual)
            .Method<&DragOutsideRoutine::Reset>("Reset", kVirtual);
    }
};
} // namespace VeltoEngine::UI

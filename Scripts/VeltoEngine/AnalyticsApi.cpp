/*
 * Turns script analytics calls into native engine calls. An event with a dictionary goes through
 * AnalyticsApi::SendEvent, which fills a CustomEventData entry by entry and only then hands it to
 * the shared VeltoAnalyticsHandler; an event without a dictionary needs no data object. Both
 * wrappers pass themselves to engine functions named by a signature string, and their finalisers
 * run the same release as Dispose. Floats are rounded through a decimal on the way, so that
 * widening to double adds no stray digits.
 */
#include "Scripts/VeltoEngine/AnalyticsApi.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "Platform/ambrel/Metadata.h"
#include "Platform/corlib/Exceptions.h"

namespace VeltoEngine
{
namespace
{
constexpr const char* kNullParameterText = "null";
// Also the last valid index of kDoublePowersOf10, so the two must change together:
// SingleThroughDecimal indexes the table with powers and scales up to this value.
constexpr int kDecimalMaxScale = 28;

// Powers of ten as doubles (inexact from 1e23 on, as the conversion uses them).
constexpr double kDoublePowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
                                        1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};

[[noreturn]] void RaiseDecimalOverflow()
{
    Raise<System::OverflowException>("Value was either too large or too small for a Decimal.");
    // Returning from a [[noreturn]] function is undefined behaviour, so this stands behind Raise
    // in case control ever came back from it.
    std::terminate();
}

// A float converted to a decimal and that decimal to a double: the float is
// rounded to a 7-digit integer mantissa m and a scale s (value = m / 10^s, or
// m * 10^-s for large values; ties to even), trailing zeros of m are folded
// into the scale, and the double is the decimal's 96-bit integer divided by
// 10^s. Magnitudes of 2^96 and above, infinities and NaN do not fit a decimal.
double SingleThroughDecimal(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    // For a normal float this gives e with the magnitude in [2^(e-1), 2^e): 1.0f gives 1, 0.5f
    // gives 0, 0.1f gives -3. Zero and denormals give -126 and leave at the next test.
    const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 126;
    // Below this, even the largest scale cannot lift the value to 0.5.
    if (exponent < -94)
        return 0.0;
    // 2^96 itself has exponent 97, while infinities and NaN have 129, so one comparison catches
    // them all.
    if (exponent > 96)
        RaiseDecimalOverflow();
    // The sign is set aside because the steps below work on the magnitude. Both early returns give
    // positive zero, also for a negative input.
    const bool negative = (bits >> 31) != 0;

    double scaled = std::fabs(static_cast<double>(value));
    // log10(2) * 65536 = 19728.3: the largest power of ten the value may have.
    int power = 6 - ((exponent * 19728) >> 16);
    // Multiplying aims at seven digits before the point: 0.1f has power 7 and becomes about
    // 1000000.015.
    if (power >= 0)
    {
        // Tiny values would need a larger power than a decimal scale allows. They keep fewer
        // digits instead: 3e-25f becomes 3000 at power 28.
        if (power > kDecimalMaxScale)
            power = kDecimalMaxScale;
        scaled *= kDoublePowersOf10[power];
    }
    else if (power != -1 || scaled >= 1e7)
    {
        // Reached from 1e7 upward, where digits have to go: 12345678f has power -1 and becomes
        // 1234567.8.
        scaled /= kDoublePowersOf10[-power];
    }
    else
    {
        // From 8388608 up to 1e7 the estimate is -1 although the number already has seven digits,
        // so it is kept as it stands.
        power = 0;
    }
    // The estimated power can be one too low, which leaves six digits. One more factor of ten
    // restores the seventh: 0.5f arrives as 500000 at power 6 and leaves as 5000000 at power 7.
    if (scaled < 1e6 && power < kDecimalMaxScale)
    {
        scaled *= 10.0;
        ++power;
    }
    // The cast cuts off the fraction, and the remainder then rounds half to even: 12345675f
    // arrives as 1234567.5 and goes up to 1234568, while 12345665f arrives as 1234566.5 and stays
    // at 1234566.
    uint32_t mantissa = static_cast<uint32_t>(static_cast<int32_t>(scaled));
    const double remainder = scaled - static_cast<double>(mantissa);
    if (remainder > 0.5 || (remainder == 0.5 && (mantissa & 1u) != 0))
        ++mantissa;
    // Happens only at power 28, when the scaled value is no more than one half: 3e-29f scales to
    // 0.3 and is reported as zero.
    if (mantissa == 0)
        return 0.0;

    // A seven-digit mantissa times up to 10^22 does not fit 64 bits. Since the value is below
    // 2^96, the split into 64 and 32 bits further down loses nothing.
    unsigned __int128 integer = mantissa;
    int scale = 0;
    if (power < 0)
    {
        // Puts back the digits divided away, now as zeros: 12345678f ends as 1234568 * 10 =
        // 12345680.
        for (int i = 0; i < -power; ++i)
            integer *= 10u;
    }
    else
    {
        // At most six trailing zeros can be folded into the scale.
        int foldable = power < 6 ? power : 6;
        // Trying 4, 2 and then 1 zeros covers every count up to six in three tests: 0.1f goes from
        // 1000000 at power 7 to 100 at power 3 and to 1 at power 1. The foldable limit keeps the
        // scale from going below 0, so 100000f, held as 1000000 at power 1, gives up just one
        // zero.
        for (const uint32_t step : {4u, 2u, 1u})
        {
            const uint32_t divisor = step == 4u ? 10000u : (step == 2u ? 100u : 10u);
            if (foldable >= static_cast<int>(step) && mantissa % divisor == 0)
            {
                mantissa /= divisor;
                power -= static_cast<int>(step);
                foldable -= static_cast<int>(step);
            }
        }
        integer = mantissa;
        scale = power;
    }
    const uint64_t low = static_cast<uint64_t>(integer);
    const uint32_t high = static_cast<uint32_t>(integer >> 64);
    const double twoTo64 = 18446744073709551616.0;
    // With a scale from 1 to 22 both operands are exact doubles, so the division rounds only once
    // and 1 / 10 gives the double nearest to 0.1.
    const double result = (static_cast<double>(low) + static_cast<double>(high) * twoTo64) / kDoublePowersOf10[scale];
    return negative ? -result : result;
}

// Copies sizeof(T) bytes out of the box without checking its class, so the caller must have
// matched T first, as AddParameters does with HasExactType.
template <typename T>
T UnboxAs(System::Object* boxed)
{
    T value;
    std::memcpy(&value, static_cast<ambrel::BoxedValue*>(boxed)->ValueAddress(), sizeof(T));
    return value;
}

// The member name of a boxed enum value; its number when no member has it.
// Members are stored sign- or zero-extended from the underlying type.
std::string EnumValueText(System::Object* boxed)
{
    // For an enum this is the underlying integer class, which decides how many bytes are read and
    // how they are widened.
    ambrel::Class* klass = boxed->GetClass();
    ambrel::Class* underlying = klass->m_ElementClass;
    int64_t number = 0;
    bool isUnsigned = true;
    if (underlying == ambrel::ClassOf<uint8_t>())
        number = UnboxAs<uint8_t>(boxed);
    else if (underlying == ambrel::ClassOf<uint16_t>())
        number = UnboxAs<uint16_t>(boxed);
    else if (underlying == ambrel::ClassOf<uint32_t>())
        number = UnboxAs<uint32_t>(boxed);
    else if (underlying == ambrel::ClassOf<uint64_t>())
        number = static_cast<int64_t>(UnboxAs<uint64_t>(boxed));
    else
    {
        // Signed types widen with their sign, so an int8_t of -1 compares as -1 and not as 255. An
        // underlying class that none of the tests match is read as int32_t.
        isUnsigned = false;
        if (underlying == ambrel::ClassOf<int8_t>())
            number = UnboxAs<int8_t>(boxed);
        else if (underlying == ambrel::ClassOf<int16_t>())
            number = UnboxAs<int16_t>(boxed);
        else if (underlying == ambrel::ClassOf<int64_t>())
            number = UnboxAs<int64_t>(boxed);
        else
            number = UnboxAs<int32_t>(boxed);
    }
    for (const ambrel::Field* field : klass->m_Fields)
    {
        // Only literal fields count as members. Where two members share a value, the first in
        // m_Fields order gives the name.
        if ((field->m_Flags & ambrel::kFieldLiteral) != 0 && field->m_ConstantValue == number)
            return field->m_Name;
    }
    // Holding a uint64_t in an int64_t keeps its bits, so the cast back prints 2^64 - 1 as
    // 18446744073709551615 and not as -1. A combination of flags without a member of its own, say
    // 3, becomes the text "3".
    return isUnsigned ? std::to_string(static_cast<uint64_t>(number)) : std::to_string(number);
}

// Compares class pointers, so a boxed enum over int32_t fails the int32_t test and goes on to the
// enum branch of AddParameters. The value must not be null, as its class is read.
template <typename T>
bool HasExactType(System::Object* value)
{
    return value->GetClass() == ambrel::ClassOf<T>();
}
} // namespace

// ---- CustomEventData ----

void CustomEventData::Ctor(Ref<System::String> name)
{
    // A function-local static is built on the first call and reused afterwards. The string spells
    // out the parameter types, so it has to change together with the template signature. Nothing
    // in these methods touches m_Ptr: the engine function receives the object itself.
    static InternalCall<void(System::Object*, System::String*)> s_Create(
        "VeltoEngine.Analytics.CustomEventData::InternalCreate(System.String)");
    s_Create(this, name.Get());
}

// Finalize takes this same path, so the engine's release function can be reached twice for one
// object, once by an explicit call and once by the finaliser.
void CustomEventData::Dispose()
{
    static InternalCall<void(System::Object*)> s_Destroy("VeltoEngine.Analytics.CustomEventData::InternalDestroy()");
    s_Destroy(this);
}

// The release for events on which nobody called Dispose, such as those built by SendEvent.
void CustomEventData::Finalize()
{
    Dispose();
}

bool CustomEventData::AddString(Ref<System::String> key, Ref<System::String> value)
{
    static InternalCall<int32_t(System::Object*, System::String*, System::String*)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddString(System.String,System.String)");
    // The engine answers with an int32_t, and any nonzero value counts as added. The other adders
    // that call the engine directly read their result the same way.
    return s_Add(this, key.Get(), value.Get()) != 0;
}

bool CustomEventData::AddBool(Ref<System::String> key, bool value)
{
    static InternalCall<int32_t(System::Object*, System::String*, int32_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddBool(System.String,System.Boolean)");
    // The flag crosses as an int32_t of exactly 1 or 0, although the signature string says
    // System.Boolean.
    return s_Add(this, key.Get(), value ? 1 : 0) != 0;
}

bool CustomEventData::AddChar(Ref<System::String> key, char16_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, char16_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddChar(System.String,System.Char)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddByte(Ref<System::String> key, uint8_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, uint8_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddByte(System.String,System.Byte)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddSByte(Ref<System::String> key, int8_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, int8_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddSByte(System.String,System.SByte)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddInt16(Ref<System::String> key, int16_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, int16_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddInt16(System.String,System.Int16)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddUInt16(Ref<System::String> key, uint16_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, uint16_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddUInt16(System.String,System.UInt16)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddInt32(Ref<System::String> key, int32_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, int32_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddInt32(System.String,System.Int32)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddUInt32(Ref<System::String> key, uint32_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, uint32_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddUInt32(System.String,System.UInt32)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddInt64(Ref<System::String> key, int64_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, int64_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddInt64(System.String,System.Int64)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddUInt64(Ref<System::String> key, uint64_t value)
{
    static InternalCall<int32_t(System::Object*, System::String*, uint64_t)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddUInt64(System.String,System.UInt64)");
    return s_Add(this, key.Get(), value) != 0;
}

bool CustomEventData::AddDouble(Ref<System::String> key, double value)
{
    static InternalCall<int32_t(System::Object*, System::String*, double)> s_Add(
        "VeltoEngine.Analytics.CustomEventData::AddDouble(System.String,System.Double)");
    return s_Add(this, key.Get(), value) != 0;
}

// Sent as a double, so digits of the decimal beyond a double's precision of roughly 15 to 17 are
// lost.
bool CustomEventData::AddDecimal(Ref<System::String> key, System::Decimal value)
{
    return AddDouble(key, value.ToDouble());
}

// Plain widening would report 0.1f as 0.10000000149011612. The conversion runs before AddDouble,
// so a float outside the decimal range raises before this parameter is added.
bool CustomEventData::AddSingle(Ref<System::String> key, float value)
{
    return AddDouble(key, SingleThroughDecimal(value));
}

// The dictionary must not be null, which SendEvent tests beforehand. Entries go in one at a time,
// so when one raises, those before it are already in the event. The adders' answers are not used,
// so a refused name does not stop the loop.
void CustomEventData::AddParameters(Ref<AnalyticsParameters> parameters)
{
    for (auto entry : *parameters)
    {
        Ref<System::String> key = entry.key;
        Ref<System::Object> value = entry.value;
        // A null value has no class to compare, so it is sorted out ahead of the type tests.
        System::Object* v = value.Get();
        if (v == nullptr)
            AddString(key, Ref<System::String>(System::String::New(kNullParameterText)));
        else if (HasExactType<System::String>(v))
            AddString(key, Ref<System::String>(static_cast<System::String*>(v)));
        else if (HasExactType<char16_t>(v))
            AddChar(key, UnboxAs<char16_t>(v));
        else if (HasExactType<int8_t>(v))
            AddSByte(key, UnboxAs<int8_t>(v));
        else if (HasExactType<uint8_t>(v))
            AddByte(key, UnboxAs<uint8_t>(v));
        else if (HasExactType<int16_t>(v))
            AddInt16(key, UnboxAs<int16_t>(v));
        else if (HasExactType<uint16_t>(v))
            AddUInt16(key, UnboxAs<uint16_t>(v));
        else if (HasExactType<int32_t>(v))
            AddInt32(key, UnboxAs<int32_t>(v));
        else if (HasExactType<uint32_t>(v))
            AddUInt32(key, UnboxAs<uint32_t>(v));
        else if (HasExactType<int64_t>(v))
            AddInt64(key, UnboxAs<int64_t>(v));
        else if (HasExactType<uint64_t>(v))
            AddUInt64(key, UnboxAs<uint64_t>(v));
        else if (HasExactType<bool>(v))
            AddBool(key, UnboxAs<bool>(v));
        else if (HasExactType<float>(v))
            AddSingle(key, UnboxAs<float>(v));
        else if (HasExactType<double>(v))
            AddDouble(key, UnboxAs<double>(v));
        else if (HasExactType<System::Decimal>(v))
            AddDecimal(key, UnboxAs<System::Decimal>(v));
        else if (v->GetClass()->m_IsEnum)
            AddString(key, Ref<System::String>(System::String::New(EnumValueText(v).c_str())));
        else
            Raise<System::ArgumentException>(
                ("Invalid analytics parameter type: " + ambrel::ClassFullName(v->GetClass())).c_str());
    }
}

// Publishes the members to scripts under the names given as text. m_Ptr is public in C++ but
// private to scripts, and Finalize is registered as the finaliser only, not as a method that can
// be called by name.
void CustomEventData::DescribeClass(ambrel::ClassBuilder<CustomEventData>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &CustomEventData::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<&CustomEventData::Ctor>()
        .Method<&CustomEventData::Dispose>("Dispose")
        .Method<&CustomEventData::AddString>("AddString")
        .Method<&CustomEventData::AddBool>("AddBool")
        .Method<&CustomEventData::AddChar>("AddChar")
        .Method<&CustomEventData::AddByte>("AddByte")
        .Method<&CustomEventData::AddSByte>("AddSByte")
        .Method<&CustomEventData::AddInt16>("AddInt16")
        .Method<&CustomEventData::AddUInt16>("AddUInt16")
        .Method<&CustomEventData::AddInt32>("AddInt32")
        .Method<&CustomEventData::AddUInt32>("AddUInt32")
        .Method<&CustomEventData::AddInt64>("AddInt64")
        .Method<&CustomEventData::AddUInt64>("AddUInt64")
        .Method<&CustomEventData::AddDouble>("AddDouble")
        .Method<&CustomEventData::AddSingle>("AddSingle")
        .Method<&CustomEventData::AddDecimal>("AddDecimal")
        .Method<&CustomEventData::AddParameters>("AddParameters")
        .Finalizer<&CustomEventData::Finalize>();
}

// ---- VeltoAnalyticsHandler ----

void VeltoAnalyticsHandler::Ctor()
{
    static InternalCall<void(System::Object*)> s_Create(
        "VeltoEngine.Analytics.VeltoAnalyticsHandler::InternalCreate()");
    s_Create(this);
}

void VeltoAnalyticsHandler::Dispose()
{
    static InternalCall<void(System::Object*)> s_Destroy(
        "VeltoEngine.Analytics.VeltoAnalyticsHandler::InternalDestroy()");
    s_Destroy(this);
}

void VeltoAnalyticsHandler::Finalize()
{
    Dispose();
}

int32_t VeltoAnalyticsHandler::SendCustomEventName(Ref<System::String> name)
{
    // Takes the bare name, so an event without parameters needs no CustomEventData.
    static InternalCall<int32_t(System::Object*, System::String*)> s_Send(
        "VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName(System.String)");
    return s_Send(this, name.Get());
}

// The data object stays with the caller and is not released here; the engine's result code is
// passed on as it is.
int32_t VeltoAnalyticsHandler::SendCustomEvent(Ref<CustomEventData> eventData)
{
    static InternalCall<int32_t(System::Object*, System::Object*)> s_Send(
        "VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent(VeltoEngine.Analytics.CustomEventData)");
    return s_Send(this, eventData.Get());
}

void VeltoAnalyticsHandler::DescribeClass(ambrel::ClassBuilder<VeltoAnalyticsHandler>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &VeltoAnalyticsHandler::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<&VeltoAnalyticsHandler::Ctor>()
        .Method<&VeltoAnalyticsHandler::Dispose>("Dispose")
        .Method<&VeltoAnalyticsHandler::SendCustomEventName>("SendCustomEventName")
        .Method<&VeltoAnalyticsHandler::SendCustomEvent>("SendCustomEvent")
        .Finalizer<&VeltoAnalyticsHandler::Finalize>();
}

// ---- AnalyticsApi ----

int32_t AnalyticsApi::SendEvent(Ref<System::String> name)
{
    // Shares the name check with the other overload; nullptr selects its path without parameters.
    return SendEvent(name, nullptr);
}

int32_t AnalyticsApi::SendEvent(Ref<System::String> name, Ref<AnalyticsParameters> parameters)
{
    // Checked before GetHandler, so a bad name does not even create the handler. The null test has
    // to come first because Length() reads the string.
    if (name.Get() == nullptr || name->Length() == 0)
        Raise<System::ArgumentException>("Cannot send a custom event without a name.");
    Ref<VeltoAnalyticsHandler> handler = GetHandler();
    // Tests for null and not for emptiness: an empty dictionary still builds an event and goes
    // through SendCustomEvent.
    if (parameters.Get() == nullptr)
        return handler->SendCustomEventName(name);
    // Not disposed here: the finaliser releases the native event.
    Ref<CustomEventData> eventData = New<CustomEventData>(name);
    // All values are converted before the send, so an unsupported one stops the event as a whole
    // and no partial event goes out.
    eventData->AddParameters(parameters);
    return handler->SendCustomEvent(eventData);
}

Ref<VeltoAnalyticsHandler> AnalyticsApi::GetHandler()
{
    StaticFields& statics = Statics<AnalyticsApi>();
    // Created without a lock, which relies on callers staying on the main thread. The static
    // reference keeps the handler alive between events.
    if (statics.s_Handler.Get() == nullptr)
        statics.s_Handler = New<VeltoAnalyticsHandler>();
    return statics.s_Handler;
}

void AnalyticsApi::DescribeClass(ambrel::ClassBuilder<AnalyticsApi>& c)
{
    // Abstract and sealed together mark a static class in CLI metadata. The casts below each pick
    // one overload, as the bare address of SendEvent would be ambiguous; both are published under
    // one name and differ by their parameters.
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .StaticField("s_Handler", &s_Statics.s_Handler, ambrel::kFieldPrivate)
        .Method<static_cast<int32_t (*)(Ref<System::String>)>(&AnalyticsApi::SendEvent)>("SendEvent")
        .Method<static_cast<int32_t (*)(Ref<System::String>, Ref<AnalyticsParameters>)>(&AnalyticsApi::SendEvent)>(
            "SendEvent")
        .Method<&AnalyticsApi::GetHandler>("GetHandler");
}

// The script namespace is VeltoEngine.Analytics, unlike the C++ one. The full names formed here
// are the ones used in the signature strings of the engine calls above.
void DescribeAnalyticsApiClasses(ambrel::ImageBuilder& image)
{
    image.Add<CustomEventData>("VeltoEngine.Analytics", "CustomEventData");
    image.Add<VeltoAnalyticsHandler>("VeltoEngine.Analytics", "VeltoAnalyticsHandler");
    image.Add<AnalyticsApi>("VeltoEngine.Analytics", "AnalyticsApi");
}
} // namespace VeltoEngine

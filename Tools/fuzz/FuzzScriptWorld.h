#pragma once
// The script side of the serialized-file target and its seeds: the script
// runtime with the engine's image and one game image ("Assembly - Fuzz.dll")
// whose script class holds a field of every kind the script-field back
// ends treat apart (numbers, text, arrays, lists, a nested serializable class,
// an engine object reference, a GUI style as a skin stores it, whose record the
// GUI module reads). Started once per process and kept until exit.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/List.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Scripts/VeltoEngine/BitStream.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/SerializableValues.h"

namespace FuzzScripts
{
class FuzzNested : public System::Object
{
public:
    int32_t level = 0;
    Ref<System::String> label;
};

// Bound to each script component before its read, so the component keeps its
// instance and the script-field back ends read the stored fields.
class FuzzScript : public VeltoEngine::MonoBehaviour
{
public:
    int32_t count = 0;
    float speed = 0.0f;
    Ref<System::String> title;
    Ref<Array<int32_t>> numbers;
    Ref<System::Collections::Generic::List<VeltoEngine::Vector3>> path;
    Ref<FuzzNested> nested;
    Ref<VeltoEngine::Object> target;
    Ref<VeltoEngine::GUIStyle> style;

    // A network view's state as a script packs it: a number, a flag, a value
    // with a tolerance, a place and a turn (not stored fields).
    void OnSerializeNetworkView(Ref<VeltoEngine::BitStream> stream)
    {
        stream->Serialize(count);
        stream->Serialize(visible);
        stream->Serialize(speed, 0.01f);
        stream->Serialize(place);
        stream->Serialize(turn);
    }
    bool visible = false;
    VeltoEngine::Vector3 place = VeltoEngine::Vector3(0.0f, 0.0f, 0.0f);
    VeltoEngine::Quaternion turn = VeltoEngine::Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
};
} // namespace FuzzScripts

// Starts the runtime, the script classes and the field back ends; idempotent.
// Call after the object model and the script component classes exist.
void FuzzStartScriptWorld();
ScriptingClassPtr FuzzScriptClass();
// Gives every field of the script a value, as the seeds store them.
void FuzzFillScriptFields(FuzzScripts::FuzzScript& fields);
// Collects the script objects nothing holds any more and runs their
// finalisers, which free the engine records some of them own (a style's):
// after each input, so the leak check sees what an input itself lost. In
// leak-checked builds the pages of the objects still reachable become the
// leak checker's roots, since it does not scan the collector's heap: a record
// a live script object owns is not reported as lost.
void FuzzCollectScriptGarbage();

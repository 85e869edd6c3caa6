// A script object that owns an engine record (a style) and outlives every
// input, held by nothing but the collector (a strong handle), for the leak
// oracle's own check: after each input's collection the leak checker runs as
// libFuzzer runs it between inputs, and must not report the record, which only
// the collector's heap points to. The process fails when it reports one.
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Tools/fuzz/FuzzScriptWorld.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void RegisterScriptClasses()
{
    MonoScript::RegisterClass();
    MonoManager::RegisterClass();
    ::MonoBehaviour::RegisterClass();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&RegisterScriptClasses);
    FuzzStartScriptWorld();
    static const uint32_t s_Held = []
    {
        Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
        style->set_fontSize(13);
        return RuntimeApiGcHandleNew(style.Get(), false);
    }();
    (void)s_Held;
    FuzzCollectScriptGarbage();
    if (__lsan_do_recoverable_leak_check() != 0)
        std::abort();
    return 0;
}

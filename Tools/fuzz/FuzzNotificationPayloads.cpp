// Remote-notification payloads, which come from outside the process: the
// input's first byte picks the number encoding the platform would have boxed
// the payload's numbers with, the rest is the payload as an XML property
// list. A payload that parses gives its record; the record's user info is
// converted into script collections through the notification natives and
// the result set back as a local notification's user info, so both
// directions of the conversion run. The converters may refuse (their
// VeltoException); anything else raised is a fault and ends the run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/platform/ApplicationInfo.h"
#include "Runtime/platform/NotificationQueues.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/Notifications.h"
#include "Scripts/VeltoEngine/VeltoException.h"
#include "artifacts/generated/common/runtime/NotificationNatives.h"

namespace
{
InternalCall<System::Object*(System::Object*)>
    s_FuzzRemoteUserInfo("VeltoEngine.iOS.RemoteNotification::get_userInfo()");
InternalCall<void(System::Object*)> s_FuzzRemoteDestroy("VeltoEngine.iOS.RemoteNotification::Destroy()");
InternalCall<void(System::Object*, System::Object*)>
    s_FuzzLocalSetUserInfo("VeltoEngine.iOS.LocalNotification::set_userInfo(System.Collections.IDictionary)");
InternalCall<void(System::Object*)> s_FuzzLocalDestroy("VeltoEngine.iOS.LocalNotification::Destroy()");

bool FuzzPayloadSwallowConsole(int, const char*, va_list)
{
    return false;
}

void FuzzPayloadEncode(PropertyListValue& value, char encoding, int32_t depth)
{
    if (depth > 64)
        return;
    if (value.kind == PropertyListValue::kBool || value.kind == PropertyListValue::kInteger)
        value.encoding = encoding;
    for (PropertyListValue& item : value.items)
        FuzzPayloadEncode(item, encoding, depth + 1);
    for (PropertyListEntry& entry : value.entries)
        FuzzPayloadEncode(entry.second, encoding, depth + 1);
}

// Runs the call; a refusal of the converters is an answer, anything else
// raised is a fault.
template <typename F>
void FuzzPayloadRun(F&& call)
{
    try
    {
        call();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        if (thrown.As<VeltoEngine::VeltoException>() == nullptr)
            std::abort();
    }
}
} // namespace

// The script world starts once, before any input, so that what it keeps until
// exit is told apart from what an input allocates (the leak check's
// suppression names this function only).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GameTests::EnsureGameTestWorld();
    const char* showLog = std::getenv("VELTO_FUZZ_LOG");
    if (showLog == nullptr || showLog[0] != '1')
        SetConsolePrintCallback(&FuzzPayloadSwallowConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char kEncodings[] = {0, 'c', 's', 'i', 'q', 'f', 'd'};
    const char encoding = kEncodings[data[0] % sizeof(kEncodings)];
    PropertyListValue payload;
    if (!ParsePropertyList(std::string(reinterpret_cast<const char*>(data + 1), size - 1), payload))
        return 0;
    FuzzPayloadEncode(payload, encoding, 0);
    const RemoteNotificationRecord record = MakeRemoteNotificationRecord(payload);

    Ref<VeltoEngine::iOS::RemoteNotification> remote = New<VeltoEngine::iOS::RemoteNotification>();
    AttachRemoteNotificationRecord(remote.Get(), record);
    Ref<System::Object> userInfo;
    FuzzPayloadRun([&] { userInfo = s_FuzzRemoteUserInfo(remote.Get()); });
    s_FuzzRemoteDestroy(remote.Get());
    if (userInfo.Get() == nullptr)
        return 0;
    Ref<VeltoEngine::iOS::LocalNotification> local = New<VeltoEngine::iOS::LocalNotification>();
    FuzzPayloadRun([&] { s_FuzzLocalSetUserInfo(local.Get(), userInfo.Get()); });
    s_FuzzLocalDestroy(local.Get());
    return 0;
}

#pragma once
// What the notification natives offer engine code beside their registration
// (InternalCallRegistrar.h): handing a received remote notification to the
// script wrapper that shows it.
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/platform/NotificationQueues.h"

// The wrapper keeps a copy of the record in its field (a record it held
// before is freed) until its Destroy.
void AttachRemoteNotificationRecord(ScriptingObjectPtr wrapper, const RemoteNotificationRecord& record);

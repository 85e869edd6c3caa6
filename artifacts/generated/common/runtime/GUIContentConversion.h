#pragma once
// Script GUIContent objects as the GUI module's style code reads them. The
// natives that draw or measure convert their content into one shared record
// (each call overwrites it), so a content costs no allocation per call once
// its texts fit. Main thread only.
#include "Runtime/Mono/GUIContentRecord.h"

namespace VeltoEngine
{
class GUIContent;
}

// Fills record from the content; a null content logs "GUIContent is null.
// Use GUIContent.none." and gives an empty record.
void ConvertGUIContent(const VeltoEngine::GUIContent* content, GUIContentRecord& record);
// The same into the shared record, which is answered.
const GUIContentRecord& ConvertGUIContentTemp(const VeltoEngine::GUIContent* content);

#pragma once
// The script messages of a camera render: "OnPreCull", "OnPreRender",
// "OnPostRender" (to scripts while enabled) and "OnWillRenderObject" (with a
// message bit, so a renderer's node records whether anything listens).
class ScriptMessageId;

extern ScriptMessageId kOnPreCull;
extern ScriptMessageId kOnPreRender;
extern ScriptMessageId kOnPostRender;
extern ScriptMessageId kOnWillRenderObject;

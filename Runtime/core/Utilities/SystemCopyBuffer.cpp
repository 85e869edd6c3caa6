#include "Runtime/core/Utilities/SystemCopyBuffer.h"

namespace
{
core::string& CopyBufferText()
{
    static core::string s_Text(kMemString);
    return s_Text;
}
} // namespace

core::string GetSystemCopyBuffer()
{
    core::string copy;
    copy.Assign(CopyBufferText().data(), CopyBufferText().size());
    return copy;
}

void SetSystemCopyBuffer(const core::string& text)
{
    // Always an owned copy, so the buffer never borrows the caller's characters.
    CopyBufferText().Assign(text.data(), text.size());
}

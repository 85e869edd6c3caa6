// Must not compile: a std::string captured by a delegate's lambda would keep its
// characters in malloc'd memory, outside the collected closure.
#include <string>

#include "Platform/corlib/Delegate.h"

void DelegateCapturesStdString()
{
    std::string name = "tower";
    Ref<System::Action<>> action = System::Action<>::FromLambda([name] { (void)name.size(); });
    (void)action;
}

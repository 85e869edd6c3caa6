/*
 * Gives script natives a tag number for a script string, a search of the active tagged objects by
 * that number, and a label for an object. The tag lookup reports bad input by raising a script
 * exception, while the other two answer a null or a failed search with a plain value. No state is
 * kept between calls.
 */
#include "Runtime/services/ScriptFacingServices.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/TagManager.h"

int32_t TagFromScriptString(ScriptingStringPtr name)
{
    if (name == nullptr)
        RaiseNullReferenceException("Tag: tag name is null.");
    core::string text = ScriptStringToEngineString(name);
    const TagManager* tags = TagManagerInstance();
    // A missing tag manager yields the same -1 as an unknown name, so both end in the one
    // exception below.
    const int32_t tag = tags != nullptr ? tags->TagFromName(text) : -1;
    if (tag == -1)
        RaiseVeltoException("Tag: %s is not defined.", text.c_str());
    return tag;
}

GameObject* FindGameObjectWithTag(int32_t tag)
{
    ActiveGameObjectLists* lists = GameObject::GetActiveLists();
    if (lists == nullptr)
        return nullptr;
    const GameObjectListNode& head = lists->tagged;
    // The walk starts after the head and stops on coming back to it, so the head itself is never
    // tested as an object. A null link ends it too.
    for (const GameObjectListNode* node = head.GetNext(); node != nullptr && node != &head; node = node->GetNext())
    {
        GameObject* gameObject = node->GetOwner();
        if (gameObject != nullptr && gameObject->GetTag() == tag)
            return gameObject;
    }
    return nullptr;
}

core::string DescribeObjectForLog(Object* object)
{
    if (object == nullptr)
        return core::string("null", kMemString);
    core::string classText(kMemString);
    // The class must match exactly, which makes the cast below valid; an object of a derived class
    // would take the engine branch.
    if (object->GetClassInfo() == MonoBehaviour::GetClassInfoStatic())
    {
        ScriptingClassPtr klass = static_cast<MonoBehaviour*>(object)->GetScriptClass();
        if (klass != nullptr)
        {
            const char* nameSpace = ClassNamespace(klass);
            // Namespace Game and class Player give "Game.Player"; without a namespace the text is
            // just "Player", with no leading dot.
            if (nameSpace != nullptr && nameSpace[0] != '\0')
            {
                classText += nameSpace;
                classText += ".";
            }
            classText += ClassName(klass);
        }
    }
    else
    {
        classText = "VeltoEngine.";
        classText += object->GetClassName();
    }
    core::string text(kMemString);
    const char* name = object->GetName();
    text += name != nullptr ? name : "";
    text += " (";
    text += classText;
    text += ")";
    return text;
}

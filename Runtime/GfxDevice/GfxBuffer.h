#pragma once
// Base of every buffer a device creates through CreateBuffer, and of the bone
// pose buffers of GPU skinning. A device keeps the buffers it made in an
// intrusive list (GfxBufferList) so it can release them all at teardown.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GfxBufferListNode
{
    GfxBufferListNode* next = nullptr;
    GfxBufferListNode* previous = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next != nullptr)
        {
            next->previous = previous;
            previous->next = next;
        }
        next = previous = nullptr;
    }
};

class GfxBuffer : public GfxBufferListNode
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc)
        : m_Desc(desc)
    {
    }
    virtual ~GfxBuffer() = default;
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;

    const GfxBufferDesc& GetDesc() const { return m_Desc; }

protected:
    GfxBufferDesc m_Desc;
};

// The device's list of live buffers; the head node points to itself when empty.
class GfxBufferList
{
public:
    GfxBufferList() { m_Head.next = m_Head.previous = &m_Head; }
    GfxBufferList(const GfxBufferList&) = delete;
    GfxBufferList& operator=(const GfxBufferList&) = delete;

    // Moves the buffer right after the head, out of any list it was in.
    void Register(GfxBufferListNode* node)
    {
        if (node == &m_Head)
            return;
        node->Unlink();
        node->next = m_Head.next;
        node->previous = &m_Head;
        m_Head.next->previous = node;
        m_Head.next = node;
    }
    void Unregister(GfxBufferListNode* node)
    {
        if (node != &m_Head)
            node->Unlink();
    }
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    GfxBufferListNode* First() { return m_Head.next; }
    GfxBufferListNode* Head() { return &m_Head; }
    // Detaches every buffer, leaving the list empty.
    void Clear()
    {
        while (!IsEmpty())
            m_Head.next->Unlink();
    }

private:
    GfxBufferListNode m_Head;
};

class GPUSkinPoseBuffer
{
public:
    GPUSkinPoseBuffer() = default;
    virtual uint32_t GetBoneCount() const { return m_BoneCount; }
    virtual ~GPUSkinPoseBuffer() = default;
    GPUSkinPoseBuffer(const GPUSkinPoseBuffer&) = delete;
    GPUSkinPoseBuffer& operator=(const GPUSkinPoseBuffer&) = delete;

protected:
    uint32_t m_BoneCount = 0;
};

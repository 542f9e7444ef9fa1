/*
 * Holds a copy of the caller's callbacks, with defaults for missing allocation functions, and
 * sends both sequential and positioned output through emit, which also counts the short writes.
 */
#include "streampackage/Package.h"

#include <new>

namespace Zarvo::StreamPackage {

CPackage::CPackage(ContainerType type, const PackageCallbacks& callbacks) : m_type(type), m_callbacks(callbacks)
{
    if (!m_callbacks.alloc)
        m_callbacks.alloc = [](uint32_t size) { return ::operator new[](size, std::nothrow); };
    if (!m_callbacks.free)
        m_callbacks.free = [](void* block, uint32_t) { ::operator delete[](block); };
}

int CPackage::SetOutputCallback(decltype(PackageCallbacks::output) output, void* user)
{
    m_callbacks.output = output;
    m_callbacks.user = user;
    return kOk;
}

int CPackage::GetIndexInfo(PackageIndexInfo& info)
{
    // Clears everything but the size, which stays as the caller stated it.
    info = {.size = info.size};
    return kOk;
}

uint32_t CPackage::output(ByteView piece)
{
    return emit(piece, OutputOrigin::Sequential, 0);
}

uint32_t CPackage::outputAt(uint64_t position, ByteView piece)
{
    return emit(piece, OutputOrigin::Absolute, position);
}

uint32_t CPackage::emit(ByteView piece, OutputOrigin origin, uint64_t position)
{
    PackageOutputInfo info{.data = piece.data(),
                           .length = static_cast<uint32_t>(piece.size()),
                           .origin = origin,
                           .position32 = static_cast<uint32_t>(position),
                           .position = position};
    // The callback may lower the length in the record, and that is what the caller of emit gets
    // back. Without a callback the length stays, so the piece counts as written in full.
    if (m_callbacks.output)
        m_callbacks.output(&info, m_callbacks.user);
    if (info.length < piece.size())
        ++m_shortWrites;
    return info.length;
}

} // namespace Zarvo::StreamPackage

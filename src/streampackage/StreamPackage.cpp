/*
 * Turns the flat calls of a C-style interface into calls on a packer object chosen by container
 * type. Create looks the type up in a table of factory functions and hands the new object out as
 * the handle, which the caller owns until Destroy deletes it. The calls between those two pass
 * through one helper that answers for a null handle and turns a failed allocation into a result
 * code. The packer counts the writes that its output cut short, and Start, InputFrame and Stop
 * read that count after the work to decide whether they succeeded.
 */
#include "streampackage/StreamPackage.h"

#include "infra/Print.h"
#include "platform/Thread.h"
#include "streampackage/asf/AsfPacket.h"
#include "streampackage/avi/AviPacket.h"
#include "streampackage/flv/FlvPacket.h"
#include "streampackage/matroska/MkvPacket.h"
#include "streampackage/mp4/Mp4Packet.h"
#include "streampackage/ps/PsPacket.h"
#include "streampackage/rtp/RtpPacket.h"
#include "streampackage/wav/WavPacket.h"
#include "streampackage/zvav/ZavPacket.h"

#include <new>

using namespace Zarvo;
using namespace Zarvo::StreamPackage;

namespace {

// Gives every packer class a creator of the same signature, so that a table can hold them. The
// type goes to the constructor because one class serves several rows: Mp4 and Mov both make a
// CMp4Packet.
template <class Packer>
PackageHandle make(ContainerType type, const PackageCallbacks& callbacks)
{
    return new Packer(type, callbacks);
}

struct PackerRow {
    ContainerType type;
    PackageHandle (*create)(ContainerType, const PackageCallbacks&);
};

// clang-format off
constexpr PackerRow kPackers[] = {
    {ContainerType::Mp4, make<CMp4Packet>},
    {ContainerType::Mov, make<CMp4Packet>},
    {ContainerType::Mp4NoSeek, make<CMp4Packet>},
    {ContainerType::Mp464, make<CMp4Packet>},
    {ContainerType::Mov64, make<CMp4Packet>},
    {ContainerType::Zvav, make<CZavPacket>},
    {ContainerType::ZvavAlt, make<CZavPacket>},
    {ContainerType::AsfFile, make<CAsfPacket>},
    {ContainerType::AsfStream, make<CAsfPacket>},
    {ContainerType::Avi, make<CAviPacket>},
    {ContainerType::FlvFile, make<CFlvPacket>},
    {ContainerType::FlvStream, make<CFlvPacket>},
    {ContainerType::Matroska, make<CMkvPacket>},
    {ContainerType::PsStandard, make<CPsPacket>},
    {ContainerType::PsZv, make<CPsPacket>},
    {ContainerType::PsGays, make<CPsPacket>},
    {ContainerType::Rtp, make<CRtpPacket>},
    {ContainerType::Wav, make<CWavPacket>},
};
// clang-format on

template <class Call>
int withPacker(PackageHandle handle, Call call)
{
    // An allocation may fail deep inside a packer, for instance while it copies a frame; it ends
    // here as a result code instead of crossing the interface.
    try {
        return handle ? call(*handle) : kNoPacker;
    } catch (const std::bad_alloc&) {
        return kFailed;
    }
}

bool takesRtpParam(const CPackage& packer, int reserved)
{
    return packer.containerType() == ContainerType::Rtp && reserved == 0;
}

} // namespace

void PackageDeleter::operator()(PackageHandle handle) const
{
    StreamPackage_Destroy(handle);
}

PackageHandle StreamPackage_Create(ContainerType containerType, const PackageCallbacks* callbacks)
{
    // Finds the first row whose `type` matches, so a second row for the same type would never be
    // reached.
    const auto* row = std::ranges::find(kPackers, containerType, &PackerRow::type);
    if (row == std::end(kPackers))
        return nullptr;
    try {
        // Without callbacks the packer gets a default-constructed set, so it need not handle a
        // null pointer itself.
        return row->create(containerType, callbacks ? *callbacks : PackageCallbacks{});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int StreamPackage_Destroy(PackageHandle handle)
{
    if (!handle)
        return kNoPacker;
    // Neither WriteTail nor Close is called here: a caller that wants a complete container calls
    // Stop first. The handle dangles afterwards.
    delete handle;
    return kOk;
}

int StreamPackage_Start(PackageHandle handle, const PackageStartInfo* startInfo)
{
    return withPacker(handle, [&](CPackage& packer) {
        // The order matters: the header is written only once Open succeeded, and the count is read
        // last, when the header's own writes are in it.
        return packer.Open() == kOk && packer.WriteHeader(startInfo) == kOk && packer.shortWrites() == 0 ? kOk
                                                                                                         : kFailed;
    });
}

int StreamPackage_InputFrame(PackageHandle handle, const PackageFrameInfo* frame)
{
    return withPacker(handle, [&](CPackage& packer) -> int {
        if (!frame)
            return kFailed;
        // The caller fills in the size of the record it was compiled with. Another size means
        // another layout, so no other field is read.
        if (frame->size != sizeof(PackageFrameInfo)) {
            Infra::printError("[%s:%d] tid:%d, <StreamPackageAPI> not match! May cause unknown exception, "
                              "Please update!\n",
                              "StreamPackage", __LINE__, Platform::currentThreadId());
            return kFailed;
        }
        // Compares with the count before this frame, not with zero, so one cut write doesn't fail
        // all later frames: from 1 to 1 gives the packer's own result, from 1 to 2 gives kFailed.
        const unsigned shortWrites = packer.shortWrites();
        const int result = packer.InputFrame(*frame);
        return packer.shortWrites() == shortWrites ? result : kFailed;
    });
}

int StreamPackage_Stop(PackageHandle handle)
{
    return withPacker(handle, [](CPackage& packer) {
        // Here the count must be zero, so a write cut short in any earlier frame fails the Stop
        // too. Close runs only if the tail was written.
        return packer.WriteTail() == kOk && packer.Close() == kOk && packer.shortWrites() == 0 ? kOk : kFailed;
    });
}

int StreamPackage_GetInfo(PackageHandle handle, PackageIndexInfo* info)
{
    return withPacker(handle, [&](CPackage& packer) { return info ? packer.GetIndexInfo(*info) : int{kFailed}; });
}

int StreamPackage_SetRtpParam(PackageHandle handle, int reserved, const PackageRtpParam* param, uint32_t paramSize)
{
    return withPacker(handle, [&](CPackage& packer) {
        if (!param)
            return kFailed;
        if (!takesRtpParam(packer, reserved))
            return kOk;
        // The size is checked first, since `accepts` reads the record. Both checks come before the
        // setters, so refused parameters leave the earlier ones in force.
        if (paramSize < sizeof(PackageRtpParam) || !CRtpPacket::accepts(*param))
            return kFailed;
        packer.SetRtpParam(*param);
        packer.SetExtensionData(param->extensionData ? ByteView(param->extensionData, param->extensionLength)
                                                     : ByteView());
        return kOk;
    });
}

int StreamPackage_GetRtpParam(PackageHandle handle, int reserved, PackageRtpParam* param, uint32_t* paramSize)
{
    return withPacker(handle, [&](CPackage& packer) {
        if (!param || !paramSize)
            return kFailed;
        // Other packers report 0 bytes filled in and leave `param` untouched, which tells the
        // caller apart from an RTP packer's kOk.
        if (!takesRtpParam(packer, reserved)) {
            *paramSize = 0;
            return kOk;
        }
        if (*paramSize < sizeof(PackageRtpParam))
            return kFailed;
        packer.GetRtpParam(*param);
        const ByteView extension = packer.GetExtensionData();
        // Points at the bytes that the packer's view covers; nothing is copied here, so the caller
        // must not free them.
        param->extensionData = extension.data();
        param->extensionLength = static_cast<uint32_t>(extension.size());
        param->size = *paramSize = sizeof(PackageRtpParam);
        return kOk;
    });
}

/*
 * Runs a stream packer against a file in memory, so that tests can compare its output byte by
 * byte. A constructor creates the handle and starts it, input() feeds frames, and the output
 * callback stores each piece in the same object until stop() hands back the file. video() and
 * audio() supply frame descriptions with plain defaults for a test to alter.
 */
#pragma once

#include "streampackage/StreamPackage.h"

#include <gtest/gtest.h>

namespace Zarvo::Test {

using namespace StreamPackage;

/// A started packer whose output is a file in memory.
class Packer {
public:
    explicit Packer(ContainerType type, const PackageStartInfo& start = {}) { open(type, &start); }
    Packer(ContainerType type, std::nullopt_t /*start*/) { open(type, nullptr); }

    /// Of a packer that `create` makes, started without a start record.
    template <class Create>
    explicit Packer(const Create& create)
    {
        // The callbacks hold this object's address, so it must stay where it was built as long as
        // the handle lives.
        const PackageCallbacks callbacks{.user = this, .output = write};
        m_handle.reset(create(callbacks));
        EXPECT_EQ(StreamPackage_Start(handle(), nullptr), StreamPackage::kOk);
    }

    PackageHandle handle() const { return m_handle.get(); }

    int input(PackageFrameInfo frame, ByteView payload)
    {
        frame.setPayload(payload);
        return StreamPackage_InputFrame(handle(), &frame);
    }

    const Bytes& stop()
    {
        EXPECT_EQ(StreamPackage_Stop(handle()), StreamPackage::kOk);
        return file;
    }

    Bytes file;
    bool rewrote = false;
    int pieces = 0;

private:
    void open(ContainerType type, const PackageStartInfo* start)
    {
        const PackageCallbacks callbacks{.user = this, .output = write};
        m_handle.reset(StreamPackage_Create(type, &callbacks));
        EXPECT_EQ(StreamPackage_Start(handle(), start), StreamPackage::kOk);
    }

    static void write(PackageOutputInfo* piece, void* user)
    {
        auto& self = *static_cast<Packer*>(user);
        const size_t position = piece->origin == OutputOrigin::Absolute ? piece->position : self.file.size();
        ++self.pieces;
        // An absolute position other than the end counts as a rewrite: 4 bytes at 0 of a 100-byte
        // file overwrite its start, set the flag and leave the size at 100.
        self.rewrote |= position != self.file.size();
        self.file.resize(std::max(self.file.size(), position + piece->length));
        std::copy_n(piece->data, piece->length, self.file.data() + position);
    }

    // Declared last and so destroyed first, while the fields that write() fills still exist.
    PackagePtr m_handle;
};

inline PackageFrameInfo video(FrameSubType subtype = FrameSubType::I, EncodeType codec = EncodeType::H264Device)
{
    return {.frameType = FrameType::Video,
            .frameSubtype = subtype,
            .encodeType = codec,
            .width = 320,
            .height = 240,
            .frameRate = 25};
}

inline PackageFrameInfo audio(EncodeType codec, uint32_t sampleRate = 8000, uint32_t channels = 1)
{
    return {.frameType = FrameType::Audio,
            .encodeType = codec,
            .sampleRate = sampleRate,
            .bitsPerSample = 16,
            .channels = channels};
}

} // namespace Zarvo::Test

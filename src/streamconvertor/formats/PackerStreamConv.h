#pragma once

#include "streamconvertor/formats/StreamConv.h"

namespace Zarvo::StreamConvertor {

class CAudioToPCM;

/// The base of the converters that leave the container to a packer: they only translate frames. One thread at a time.
class CPackerStreamConv : public IStreamConv {
public:
    CPackerStreamConv(ConvertType type, CConvertOutput& output, StreamPackage::ContainerType container)
        : m_type(type), m_container(container), m_output(output)
    {
    }

    ConvertType getType() const override { return m_type; }
    ConvertResult openOutput(int /*preheaderlen*/) override { return startPacker(nullptr); }
    ConvertResult finish() override;
    StreamPackage::PackageHandle packer() const override { return m_packer.get(); }

    /// The frame as it is, with its times. The variants of I and P frames become plain ones.
    static StreamPackage::PackageFrameInfo videoRecord(const StreamParser::ParserFrameInfo& frame);
    static StreamPackage::PackageFrameInfo audioRecord(const StreamParser::ParserFrameInfo& frame);

protected:
    /// Begins a container with a new packer.
    ConvertResult startPacker(const StreamPackage::PackageStartInfo* startInfo);
    bool pack(const StreamPackage::PackageFrameInfo& record);
    CConvertOutput& output() const { return m_output; }

    /// Packs the sound as one channel of 16-bit PCM.
    bool packAsPcm(const StreamParser::ParserFrameInfo& frame, CAudioToPCM& stage, int sampleRate);
    /// Packs the sound as 16-bit PCM of the rate and channels that the stage gives.
    bool packPcm(const StreamParser::ParserFrameInfo& frame, CAudioToPCM& stage);

    /// Of the container type, through the packager's interface.
    virtual StreamPackage::PackageHandle createPacker(const StreamPackage::PackageCallbacks& callbacks) const;

private:
    const ConvertType m_type;
    const StreamPackage::ContainerType m_container;
    CConvertOutput& m_output;
    StreamPackage::PackagePtr m_packer;
};

} // namespace Zarvo::StreamConvertor

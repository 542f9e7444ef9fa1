#pragma once

#include "streamconvertor/OutsideComponents.h"
#include "streamconvertor/audio/AudioStages.h"

namespace Zarvo::StreamConvertor {

/// A conversion that the application's own parser and packer components carry out. All that it adds is to turn audio
/// other than AAC into MPEG audio. One thread at a time.
class ComponentContext {
public:
    ComponentContext(Component::TComPtr<IStreamParser> parser, Component::TComPtr<IStreamPackage> packer)
        : m_parser(std::move(parser)), m_packer(std::move(packer))
    {
    }

    ConvertResult appendBuffered(ByteView data);
    ConvertResult convertBuffered(Memory::CPacket& out);

    /// The next `convertBuffered` also packs the sound that the encoder still holds.
    void inputEnd() { m_ended = true; }

private:
    void packAsMpegAudio(ByteView body, OptionMap& keys, Memory::CPacket& out);
    void packEncoded(ByteView encoded, OptionMap keys, Memory::CPacket& out);

    Component::TComPtr<IStreamParser> m_parser;
    Component::TComPtr<IStreamPackage> m_packer;
    CAudioToMpeg2 m_audio;
    OptionMap m_lastSoundKeys; ///< Of the latest frame that the encoder took.
    Bytes m_input;
    bool m_ended = false;
};

} // namespace Zarvo::StreamConvertor

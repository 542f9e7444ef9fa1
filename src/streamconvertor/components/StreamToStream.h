#pragma once

#include "streamconvertor/StreamConvManager.h"
#include "streamconvertor/components/ConvertorComponent.h"

#include <deque>

namespace Zarvo::StreamConvertor {

/// The "StreamToStream" component. It is open from its construction on. One thread at a time.
class CStreamToStream : public TConvertorComponent<IStreamToStream> {
public:
    CStreamToStream(std::string_view sourceName, std::string_view destinationName);

    bool inputData(ByteView data) override;
    bool inputEnd() override;
    bool getOutput(DataPtr& data) override;
    bool setRtpParam(std::string_view key, int value) override;
    bool getRtpParam(std::string_view key, int64_t& value) override;
    bool setExtInfo(std::string_view key, ByteView data) override;
    bool getRtpData(std::string_view key, MutableByteView buffer, size_t& length) override;
    bool getOption(std::string_view key, int64_t& value) override;
    bool appendData(ByteView data) override;
    bool convertBuffered(Memory::CPacket& out) override;
    bool setOption(std::string_view key, int value, int extra) override;

private:
    bool isOpen() const { return succeeded(m_context || m_componentContext ? kOk : kNotOpen); }
    void collect(ByteView block);

    const ConvertType m_type;
    std::deque<Bytes> m_waiting; ///< One entry for each RTP packet; otherwise one for everything.
    std::deque<Bytes> m_handedOut;

    // At most one of the two.
    CStreamConvManager::ContextPtr m_context;
    std::unique_ptr<ComponentContext> m_componentContext;
};

} // namespace Zarvo::StreamConvertor

// The RTP parameters of a conversion, by their option keys.
#include "streamconvertor/ConvertContext.h"
#include "streamparser/StreamParser.h"

namespace Zarvo::StreamConvertor {

using StreamPackage::PackageHandle;
using StreamPackage::PackageRtpParam;
using StreamParser::ParserRtpParam;

namespace {

// Ties an option key to a member of a parameter record, so that store and load can serve both the
// packer and the parser from a table. The fields of one table share one type, which is why the
// data pointers are handled apart, in setRtpData and getRtpData.
template <class Record, class Value>
struct Option {
    std::string_view key;
    Value Record::*field;
    // A row without a third value is read by the name that sets it. With one, the setting name
    // reads nothing: "parser_rtp_frame_rate" sets the field that only "parser_rtp_framerate"
    // reads.
    std::string_view readKey = key; ///< Two options are read by another name than they are set.
};

constexpr Option<PackageRtpParam, uint32_t> kPackerOptions[] = {
    {"package_rtp_max_packet_length", &PackageRtpParam::maxPacketLength},
    {"package_rtp_sequence_number", &PackageRtpParam::sequenceNumber},
    {"package_rtp_timestamp", &PackageRtpParam::timestamp},
    {"package_rtp_ssrc", &PackageRtpParam::ssrc},
    {"package_rtp_audio_sample", &PackageRtpParam::audioSample},
    {"package_rtp_payload_type", &PackageRtpParam::payloadType},
    {"package_rtp_all_output_flag", &PackageRtpParam::allOutputFlag, "packet_rtp_all_output_flag"},
    {"package_rtp_audio_payload_type", &PackageRtpParam::audioPayloadType},
};

constexpr Option<ParserRtpParam, int32_t> kParserOptions[] = {
    {"parser_rtp_encode_type", &ParserRtpParam::encodeType},
    {"parser_rtp_payload_type", &ParserRtpParam::payloadType},
    {"parser_rtp_audio_sample_rate", &ParserRtpParam::audioSampleRate},
    {"parser_rtp_audio_channels", &ParserRtpParam::audioChannels},
    {"parser_rtp_channel_count", &ParserRtpParam::channelCount},
    {"parser_rtp_channel_id", &ParserRtpParam::channelId},
    {"parser_rtp_discard_flag", &ParserRtpParam::discardFlag},
    {"parser_rtp_audio_payload_type", &ParserRtpParam::audioPayloadType},
    {"parser_rtp_audio_encode_type", &ParserRtpParam::audioEncodeType},
    {"parser_rtp_deinter_lace", &ParserRtpParam::deinterlace},
    {"parser_rtp_frame_rate", &ParserRtpParam::frameRate, "parser_rtp_framerate"},
};

constexpr std::string_view kCustomDataKey = "package_rtp_custom_data";
constexpr std::string_view kExtensionDataKey = "package_rtp_extension_data";

// A key that is in no row leaves the record as it was, and the callers still hand it back and
// report success. A negative value wraps in the packer's unsigned fields: -1 is stored as
// 4294967295.
template <class Record, class Value, size_t Count>
void store(const Option<Record, Value> (&options)[Count], Record& record, std::string_view key, int value)
{
    for (const auto& option : options) {
        if (option.key == key)
            record.*option.field = static_cast<Value>(value);
    }
}

// An unknown key leaves value untouched, so the caller should give it a starting value. The step
// through uint32_t keeps the result from being negative: a parser field that holds -1 is read as
// 4294967295.
template <class Record, class Value, size_t Count>
void load(const Option<Record, Value> (&options)[Count], const Record& record, std::string_view key, int64_t& value)
{
    for (const auto& option : options) {
        if (option.readKey == key)
            value = static_cast<uint32_t>(record.*option.field);
    }
}

// The record goes to the packer as the caller filled it, not cleared first, because getRtpData
// passes its buffer in through it.
bool read(PackageHandle packer, PackageRtpParam& param)
{
    uint32_t size = sizeof(param);
    return StreamPackage_GetRtpParam(packer, 0, &param, &size) == StreamPackage::kOk;
}

bool read(int parser, ParserRtpParam& param)
{
    unsigned size = sizeof(param);
    return StreamParser_GetRtpParam(parser, 0, &param, &size) == StreamParser::kOk;
}

// Reads the packer's whole record, lets change alter it and writes it all back, so the fields that
// change does not touch keep their values. When the read fails, nothing is written.
template <class Change>
ConvertResult changePacker(PackageHandle packer, Change change)
{
    PackageRtpParam param;
    if (!read(packer, param))
        return kBadInput;
    // The packer tells the number of its last packet, and is told that of its next.
    ++param.sequenceNumber;
    // This comes after the increment so that a number set by the caller stands: after packet 41
    // the record says 42, but setting "package_rtp_sequence_number" to 500 gives 500, not 501.
    change(param);
    return StreamPackage_SetRtpParam(packer, 0, &param, sizeof(param)) == StreamPackage::kOk ? kOk : kBadInput;
}

} // namespace

ConvertResult ConvertContext::setRtpParam(std::string_view key, int value)
{
    if (converts(ConvertType::Rtp))
        return changePacker(m_converter->packer(), [&](auto& param) { store(kPackerOptions, param, key, value); });
    if (!converts(ConvertType::ZavStream))
        return kOk;

    // The parser's record is also read whole before one field is changed, but it has no sequence
    // number to advance, so changePacker does not serve here.
    ParserRtpParam param;
    if (!read(m_parser, param))
        return kBadInput;
    store(kParserOptions, param, key, value);
    return StreamParser_SetRtpParam(m_parser, 0, &param, sizeof(param)) == StreamParser::kOk ? kOk : kBadInput;
}

ConvertResult ConvertContext::getRtpParam(std::string_view key, int64_t& value) const
{
    if (converts(ConvertType::Rtp)) {
        PackageRtpParam param;
        if (!read(m_converter->packer(), param))
            return kBadInput;
        load(kPackerOptions, param, key, value);
    } else if (converts(ConvertType::ZavStream)) {
        ParserRtpParam param;
        if (!read(m_parser, param))
            return kBadInput;
        load(kParserOptions, param, key, value);
    }
    return kOk;
}

ConvertResult ConvertContext::setRtpData(std::string_view key, ByteView data)
{
    if (!converts(ConvertType::Rtp))
        return kOk;
    return changePacker(m_converter->packer(), [&](PackageRtpParam& param) {
        if (key == kCustomDataKey) {
            // The record takes the caller's pointer, not a copy, so the bytes must stay valid at
            // least until this call returns.
            param.customData = data.data();
            param.customDataLength = static_cast<uint32_t>(data.size());
        } else if (key == kExtensionDataKey) {
            param.extensionData = data.data();
            param.extensionLength = static_cast<uint32_t>(data.size());
        }
    });
}

// For other conversions and unknown keys, length stays as the caller set it although the answer is
// kOk, so it should start at 0.
ConvertResult ConvertContext::getRtpData(std::string_view key, MutableByteView buffer, size_t& length) const
{
    if (!converts(ConvertType::Rtp) || (key != kCustomDataKey && key != kExtensionDataKey))
        return kOk;
    // Any pointer here asks for the custom data.
    PackageRtpParam param{.customData = buffer.data()};
    if (!read(m_converter->packer(), param))
        return kBadInput;

    const ByteView value = key == kCustomDataKey ? ByteView(param.customData, param.customDataLength)
                                                 : ByteView(param.extensionData, param.extensionLength);
    // Data that does not fit is not cut short: 20 bytes for a buffer of 16 give length 0 with kOk
    // and copy nothing, which looks the same as having no data.
    length = value.size() <= buffer.size() ? value.size() : 0;
    std::copy_n(value.begin(), length, buffer.begin());
    return kOk;
}

} // namespace Zarvo::StreamConvertor

/*
 * Turns a conversion type into the converter object that carries it out. A constant table pairs
 * types with instances of one factory template, and the lookup calls the factory of the row it
 * finds. Nothing here keeps state between calls, so each successful call builds a new converter,
 * owned by the caller.
 */
#include "streamconvertor/formats/StreamConv.h"

#include "streamconvertor/formats/ConvToPS.h"
#include "streamconvertor/formats/ConvToTS.h"
#include "streamconvertor/formats/MP4StreamConv.h"
#include "streamconvertor/formats/MovieStreamConv.h"
#include "streamconvertor/formats/RtpStreamConv.h"
#include "streamconvertor/formats/WAVStreamConv.h"
#include "streamconvertor/formats/ZAVStreamConv.h"
#include "streamconvertor/formats/ZVPSStreamConv.h"

namespace Zarvo::StreamConvertor {

namespace {

using StreamPackage::ContainerType;

/// `Extra` are further arguments of the constructor.
template <class Converter, auto... Extra>
std::unique_ptr<IStreamConv> make(ConvertType type, CConvertOutput& output)
{
    // With an empty pack the constructor gets two arguments, as for CConvToPS; with
    // ContainerType::Mov it gets that as a third. A row whose class takes no such arguments does
    // not compile.
    return std::make_unique<Converter>(type, output, Extra...);
}

struct ConverterRow {
    ConvertType type;
    // A plain function pointer, which lets the table be constexpr and ready before any code runs.
    std::unique_ptr<IStreamConv> (*create)(ConvertType, CConvertOutput&);
};

// Rows may share a factory: AviFile and AviStream differ only in the type handed on to the
// constructor, as do Ps, GdPs and GaysPs.
constexpr ConverterRow kConverters[] = {
    {ConvertType::Mp4, make<CMP4StreamConv, ContainerType::Mp4>},
    {ConvertType::Mp4NoSeek, make<CMP4StreamConv, ContainerType::Mp4NoSeek>},
    {ConvertType::Mov, make<CMP4StreamConv, ContainerType::Mov>},
    {ConvertType::Mp464, make<CMP4StreamConv, ContainerType::Mp464>},
    {ConvertType::Mov64, make<CMP4StreamConv, ContainerType::Mov64>},
    {ConvertType::ZavFile, make<CZAVStreamConv, ContainerType::Zvav>},
    {ConvertType::ZavStream, make<CZAVStreamConv, ContainerType::Zvav>},
    {ConvertType::AsfFile, make<CASFStreamConv, ContainerType::AsfFile>},
    {ConvertType::AsfStream, make<CASFStreamConv, ContainerType::AsfStream>},
    {ConvertType::AviFile, make<CAVIStreamConv, ContainerType::Avi>},
    {ConvertType::AviStream, make<CAVIStreamConv, ContainerType::Avi>},
    {ConvertType::FlvFile, make<CFLVStreamConv, ContainerType::FlvFile>},
    {ConvertType::FlvStream, make<CFLVStreamConv, ContainerType::FlvStream>},
    {ConvertType::Wav, make<CWAVStreamConv, ContainerType::Wav>},
    {ConvertType::ZvPsFile, make<CZVPSStreamConv, ContainerType::PsZv>},
    {ConvertType::ZvPsStream, make<CZVPSStreamConv, ContainerType::PsZv>},
    {ConvertType::Rtp, make<CRtpStreamConv, ContainerType::Rtp>},
    {ConvertType::Ps, make<CConvToPS>},
    {ConvertType::GdPs, make<CConvToPS>},
    {ConvertType::GaysPs, make<CConvToPS>},
    {ConvertType::Ts, make<CConvToTS>},
};

} // namespace

std::unique_ptr<IStreamConv> createConverter(ConvertType type, CConvertOutput& output)
{
    const auto* row = std::ranges::find(kConverters, type, &ConverterRow::type);
    // A type without a row gives null, so callers must check the result. Were a type listed twice,
    // the first row would win.
    return row != std::end(kConverters) ? row->create(type, output) : nullptr;
}

} // namespace Zarvo::StreamConvertor

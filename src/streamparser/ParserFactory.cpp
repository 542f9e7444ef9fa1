/*
 * Makes the parser for a stream type by looking the type up in a constant table of creation
 * functions. The table is fixed at compile time and nothing here changes while running, so calls
 * share no state. Each successful call gives a new parser that belongs to the caller.
 */
#include "streamparser/ParserFactory.h"

#include "streamparser/containers/AVIStream.h"
#include "streamparser/containers/FlvStream.h"
#include "streamparser/containers/FragmentedMp4Stream.h"
#include "streamparser/containers/PSStream.h"
#include "streamparser/containers/RMStream.h"
#include "streamparser/containers/RTPStream.h"
#include "streamparser/containers/TSStream.h"
#include "streamparser/containers/VOBStream.h"
#include "streamparser/containers/WavStream.h"
#include "streamparser/containers/ZVPSStream.h"
#include "streamparser/elementary/RawH264Stream.h"
#include "streamparser/elementary/RawH265Stream.h"
#include "streamparser/elementary/RawMPEG2Stream.h"
#include "streamparser/elementary/RawMPEG4Stream.h"
#include "streamparser/elementary/RawSvacStream.h"
#include "streamparser/vendors/FixedHeaderFormats.h"
#include "streamparser/vendors/HikPrivateStream.h"
#include "streamparser/vendors/HikPsStream.h"
#include "streamparser/vendors/IfvStream.h"
#include "streamparser/vendors/KaerStream.h"
#include "streamparser/vendors/LiyuanStream.h"
#include "streamparser/vendors/StarStream.h"
#include "streamparser/vendors/ZVOldStream.h"
#include "streamparser/zvav/ZVAVStream.h"

namespace Zarvo::StreamParser {

namespace {

// Gives every parser class a creation function of the same signature, so that one table can hold
// them all. The class must derive from IStreamAnalzyer and be constructible without arguments.
template <typename Parser>
std::unique_ptr<IStreamAnalzyer> make()
{
    return std::make_unique<Parser>();
}

// Holds a plain function pointer, not a parser, so the table can be constexpr and no parser exists
// until one is asked for.
struct Format {
    StreamType type;
    std::unique_ptr<IStreamAnalzyer> (*make)();
};

// Each type has one row, so the order does not change the outcome. Two types may share a class, as
// Mpeg4 and RawMpeg4 do. A new format needs its row here, or it is treated as having no parser.
constexpr Format kFormats[] = {
    {StreamType::ZVAV, make<CZVAVStream>},

    {StreamType::Avi, make<CAVIStream>},
    {StreamType::Flv, make<CFlvStream>},
    {StreamType::Mp4, make<CFragmentedMp4Stream>},
    {StreamType::Ps, make<CPSStream>},
    {StreamType::RealMedia, make<CRMStream>},
    {StreamType::Rtp, make<CRTPStream>},
    {StreamType::Ts, make<CTSStream>},
    {StreamType::Vob, make<CVOBStream>},
    {StreamType::Wav, make<CWavStream>},
    {StreamType::ZVPS, make<CZVPSStream>},

    {StreamType::Mpeg4, make<CRawMPEG4Stream>},
    {StreamType::RawMpeg4, make<CRawMPEG4Stream>},
    {StreamType::RawH264, make<CRawH264Stream>},
    {StreamType::RawH265, make<CRawH265Stream>},
    {StreamType::RawMpeg2, make<CRawMPEG2Stream>},
    {StreamType::RawSvac, make<CRawSvacStream>},

    {StreamType::Dali, make<CDaliStream>},
    {StreamType::Dvr, make<CDvrStream>},
    {StreamType::H3c, make<CH3cStream>},
    {StreamType::HengYi, make<CHengYiStream>},
    {StreamType::HikPrivate, make<CHikPrivateStream>},
    {StreamType::HikPs, make<CHikPsStream>},
    {StreamType::HuangHe, make<CHuangHeStream>},
    {StreamType::Ifv, make<CIfvStream>},
    {StreamType::Kaer, make<CKaerStream>},
    {StreamType::LangChi, make<CLangChiStream>},
    {StreamType::Liyuan, make<CLiyuanStream>},
    {StreamType::Lvff, make<CLvffStream>},
    {StreamType::Mdvrx, make<CMdvrxStream>},
    {StreamType::Pu8000, make<CPu8000Stream>},
    {StreamType::Sanli, make<CSanliStream>},
    {StreamType::Star, make<CStarStream>},
    {StreamType::Tdwy, make<CTdwyStream>},
    {StreamType::ZVOld, make<CZVOldStream>},
    {StreamType::Zwsj, make<CZwsjStream>},
};

} // namespace

// Walks the table from the top and stops at the first match. Running out of memory is not reported
// as null: std::bad_alloc passes to the caller.
std::unique_ptr<IStreamAnalzyer> createFormatParser(StreamType type)
{
    for (const Format& format : kFormats) {
        if (format.type == type)
            return format.make();
    }
    // Reached for Unknown, for types that are only detected, such as Asf and Matroska, for those
    // used in frame records only, and for numbers outside the enumeration that were cast to it.
    return nullptr;
}

} // namespace Zarvo::StreamParser

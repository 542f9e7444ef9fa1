#include "streamsvr/packetisation/payload/NalPayload.h"

#include "mediabase/ByteReader.h"
#include "mediabase/NalUnits.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;
using Carriage = NalUnit::Carriage;

void cutNalUnits(ByteView frame, bool (*isSlice)(uint8_t), void (*fragment)(ByteView, StmpNodeList&), StmpNodeList& out)
{
    size_t begin = findStartCode(frame) + kShortStartCode.size();
    while (begin < frame.size()) {
        const size_t end = isSlice(frame[begin]) ? frame.size() : findStartCode(frame, begin);
        const ByteView unit = frame.subspan(begin, end - begin);
        if (unit.size() > kMaxRtpPayload)
            fragment(unit, out);
        else if (!unit.empty())
            out.add(unit);
        begin = end + kShortStartCode.size();
    }
}

void CNalCollector::addUnit(ByteView unit, Carriage carriage)
{
    m_out.add(unit).subHeader.append(kLongStartCode);
    if (m_isSlice(unit.front())) {
        visit({unit, carriage});
        return;
    }
    visit({unit.first(findStartCode(unit, 1)), carriage});
    visitEmbedded(unit, true);
}

bool CNalCollector::addAggregate(ByteView units, size_t nalHeaderSize)
{
    ByteReader in(units);
    do {
        const ByteView unit = in.bytes(in.be16());
        if (unit.size() < nalHeaderSize)
            return false;
        addUnit(unit, Carriage::Aggregated);
    } while (!in.atEnd());
    return true;
}

void CNalCollector::addFragment(ByteView nalHeader, ByteView fragment, bool isFirst)
{
    constexpr size_t kSliceHeaderReach = 20;

    StmpNode& node = m_out.add(fragment);
    if (isFirst) {
        node.subHeader.append(kLongStartCode);
        node.subHeader.append(nalHeader);

        std::array<uint8_t, kSliceHeaderReach> start{};
        const size_t size = std::min(start.size(), nalHeader.size() + fragment.size());
        std::ranges::copy(fragment.first(size - nalHeader.size()), std::ranges::copy(nalHeader, start.begin()).out);
        visit({ByteView(start).first(size), Carriage::FirstFragment});
    } else {
        visit({nalHeader, Carriage::LaterFragment});
    }
    if (!m_isSlice(nalHeader.front()))
        visitEmbedded(fragment, false);
}

bool CNalCollector::addFragmentedStartCode(ByteView payload)
{
    ByteReader in(payload);
    in.skip(1);
    if (in.u8() != kFuStart || in.be24() != 1 || in.atEnd())
        return false;
    m_out.add(in.rest()).subHeader.append(kLongStartCode);
    visitEmbedded(payload.last(kShortStartCode.size() + in.remaining()), false);
    return true;
}

void CNalCollector::addAnnexB(ByteView data)
{
    StmpNode& node = m_out.add(data);
    if (!startsWith(data, asText(kLongStartCode)))
        node.subHeader.append(kLongStartCode);
    visitEmbedded(data, true);
}

void CNalCollector::visitEmbedded(ByteView data, bool endsWhole)
{
    NalReader units(data);
    while (const auto unit = units.next()) {
        const bool cut = !endsWhole && unit->end() == data.end();
        visit({*unit, cut ? Carriage::FirstFragment : Carriage::Alone});
    }
}

void CNalCollector::completeKeyFrame(std::initializer_list<ByteView> parameterSets, StmpParamCache& cache)
{
    if (std::ranges::any_of(parameterSets, &ByteView::empty))
        m_out.front().header = cache.data;
    else
        cacheParameterSets(parameterSets, cache);
}

bool cacheParameterSets(std::initializer_list<ByteView> parameterSets, StmpParamCache& cache)
{
    Bytes data;
    for (const ByteView set : parameterSets) {
        if (set.empty())
            return false;
        append(data, kLongStartCode);
        append(data, set);
    }
    if (data.size() > StmpParamCache::kMaxSize)
        return false;
    cache.data = std::move(data);
    return true;
}

} // namespace Zarvo::StreamSvr

// What the H.264 and H.265 payload formats share: units travel alone, aggregated or in fragments, and a key frame is
// of no use without its parameter sets.
#pragma once

#include "mediabase/NalFragments.h"
#include "streamsvr/packetisation/payload/PayloadFormat.h"

namespace Zarvo::StreamSvr {

/// Gives each unit of an Annex B frame a packet, or `fragment`s it when it is too long for one. The first slice takes
/// the rest of the frame with it, start codes and all, which spares a search through the bulk of the picture.
void cutNalUnits(ByteView frame, bool (*isSlice)(uint8_t firstByte), void (*fragment)(ByteView, StmpNodeList&),
                 StmpNodeList& out);

/// One NAL unit of a frame being put together.
struct NalUnit {
    enum class Carriage { Alone, Aggregated, FirstFragment, LaterFragment };

    /// From the unit's header on. Of a fragment, just enough to read a slice header.
    ByteView bytes;
    Carriage carriage;

    bool whole() const { return carriage == Carriage::Alone || carriage == Carriage::Aggregated; }
};

/// Adds the nodes of one frame and has its subclass `visit` the units that pass. It lives for one frame.
class CNalCollector {
public:
    /// Units that follow a start code inside one that is no slice are shown too: some devices send their parameter
    /// sets and the slice as one unit.
    CNalCollector(StmpNodeList& out, bool (*isSlice)(uint8_t firstByte)) : m_out(out), m_isSlice(isSlice) {}

    void addUnit(ByteView unit, NalUnit::Carriage carriage = NalUnit::Carriage::Alone);
    /// A run of units, each behind its 16-bit size. False when a size is wrong.
    bool addAggregate(ByteView units, size_t nalHeaderSize);
    /// `nalHeader` is that of the unit which the fragment belongs to.
    void addFragment(ByteView nalHeader, ByteView fragment, bool isFirst);
    /// Some senders take the first zero of a four-byte start code for the NAL header, and so fragment a unit of type 0
    /// that begins 00 00 01. Adds `payload` if it is the first fragment of one.
    bool addFragmentedStartCode(ByteView payload);
    /// Data that has start codes of its own, or lacks just the first.
    void addAnnexB(ByteView data);

protected:
    ~CNalCollector() = default;
    virtual void visit(const NalUnit& unit) = 0;

    /// Caches the sets of a key frame if it has them all, else puts the cached ones before it.
    void completeKeyFrame(std::initializer_list<ByteView> parameterSets, StmpParamCache& cache);

private:
    void visitEmbedded(ByteView data, bool endsWhole);

    StmpNodeList& m_out;
    bool (*m_isSlice)(uint8_t firstByte);
};

/// Makes the sets the cache's data, each behind a start code. False, and no change, if one is missing or they are too
/// long.
bool cacheParameterSets(std::initializer_list<ByteView> parameterSets, StmpParamCache& cache);

} // namespace Zarvo::StreamSvr

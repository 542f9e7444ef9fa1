/*
 * Measures and writes frames held as lists of scattered byte ranges. Both `size` and `write` walk
 * a node through `forEachRange`, so they agree on which bytes count and in what order.
 * `StmpNodeList` hands out nodes from memory that it keeps between frames.
 */
#include "streamsvr/packetisation/StmpNode.h"

#include "infra/Assert.h"

#include <algorithm>
#include <cstring>

namespace Zarvo::StreamSvr {

namespace {

constexpr size_t kNodesPerBlock = 16;

template <class Visitor>
void forEachRange(const StmpNode& node, Visitor visit)
{
    visit(node.header);
    visit(node.subHeader.view());
    for (const ByteView extension : node.extensions) {
        if (extension.empty())
            break;
        visit(extension);
    }
    visit(node.payload);
}

} // namespace

void StmpSubHeader::append(ByteView bytes)
{
    // With 10 of the 16 bytes used, 6 more fit. The subtraction cannot wrap, as the size never
    // passes the capacity.
    INFRA_ASSERT(bytes.size() <= m_bytes.size() - m_size);
    std::ranges::copy(bytes, m_bytes.data() + m_size);
    m_size += bytes.size();
}

size_t StmpNode::size() const
{
    size_t total = 0;
    forEachRange(*this, [&](ByteView range) { total += range.size(); });
    return total;
}

MutableByteView StmpNode::write(MutableByteView out) const
{
    forEachRange(*this, [&](ByteView range) {
        INFRA_ASSERT(range.size() <= out.size());
        // A copy through the span's iterators was compiled into a loop of single bytes.
        if (!range.empty())
            std::memcpy(out.data(), range.data(), range.size());
        out = out.subspan(range.size());
    });
    return out;
}

void StmpNode::reset()
{
    header.clear();
    subHeader.clear();
    extensions.clear();
    payload = {};
    samplesLater = 0;
    sampleRate = 0;
}

size_t totalSize(std::span<const StmpNode> nodes)
{
    size_t total = 0;
    for (const StmpNode& node : nodes)
        total += node.size();
    return total;
}

StmpNode& StmpNodeList::add(ByteView payload)
{
    // Growing may move all nodes, which ends earlier references.
    if (m_used == m_nodes.size())
        m_nodes.resize(m_used + kNodesPerBlock);
    StmpNode& node = m_nodes[m_used++];
    // The slot may still hold a node of an earlier frame, because `clear` only sets the count to
    // 0.
    node.reset();
    node.payload = payload;
    return node;
}

} // namespace Zarvo::StreamSvr

#pragma once

#include "mediabase/Bytes.h"

/// The two orders in which G.726 packs its code words into bytes.
namespace Zarvo::MediaBase {

enum class G726Packing {
    LowBitsFirst,  ///< As RTP carries it and the kit's frames hold it: the first code word in the lowest bits.
    HighBitsFirst, ///< As AVI and WAV files hold it: the first code word in the highest bits.
};

/// The same code words, each `bits` wide (2 to 5), packed the other way. A code word cut off at the end stays as it
/// is, in the same bits.
Bytes repackG726(ByteView words, int bits, G726Packing from);

} // namespace Zarvo::MediaBase

// Either direction of a talkback connection. The first byte chooses the size of the reads.
#include "SplitReads.h"
#include "streamapp/talkback/HttpTalkbackStreamSeparator.h"

using namespace Zarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0)
        StreamSvr::checkSplitReads<StreamApp::CHttpTalkbackStreamSeparator>(asText({data + 1, size - 1}), data[0] + 1);
    return 0;
}

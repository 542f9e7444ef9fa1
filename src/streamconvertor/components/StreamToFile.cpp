#include "streamconvertor/components/StreamToFile.h"

namespace Zarvo::StreamConvertor {

bool CStreamToFile::openWithCallback(OutputProc proc)
{
    close();
    return openContext(proc);
}

bool CStreamToFile::open(const std::string& outputPath)
{
    close();
    return openContext(outputPath);
}

bool CStreamToFile::inputData(ByteView data)
{
    if (!context())
        return succeeded(kNotOpen);
    const int refusedBefore = context()->refusedPictureCount();
    const ConvertResult result = context()->inputData(data);
    // The rest of the block is converted all the same, and so is what follows.
    if (result == kOk && context()->refusedPictureCount() != refusedBefore)
        return succeeded(kUnsupported);
    return succeeded(result);
}

bool CStreamToFile::close()
{
    ConvertResult result = context() ? finishContext() : kOk;
    // Of sound alone an MP4 keeps nothing, as it waits for a picture.
    if (result == kOk && context() && !context()->hasConverted())
        result = kBadInput;
    // A recording that failed misses bytes or its index, or has no track: it holds nothing to play.
    if (result != kOk)
        context()->removeOutput();
    destroyContext();
    return succeeded(result);
}

} // namespace Zarvo::StreamConvertor

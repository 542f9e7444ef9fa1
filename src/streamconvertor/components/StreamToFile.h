#pragma once

#include "streamconvertor/components/FileConvertor.h"

namespace Zarvo::StreamConvertor {

/// The "StreamToFile" component. One thread at a time.
class CStreamToFile : public TFileConvertor<IStreamToFile> {
public:
    using TFileConvertor::TFileConvertor;

    bool openWithCallback(OutputProc proc) override;
    bool open(const std::string& outputPath) override;
    bool inputData(ByteView data) override;
    bool close() override;
};

} // namespace Zarvo::StreamConvertor

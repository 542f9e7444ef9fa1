// Any bytes in, MP4 out. The first byte chooses the variant and the options.

#include "mediabase/ByteReader.h"
#include "streamconvertor/StreamConvertor.h"

#include <cstdlib>

using namespace Zarvo;
using namespace Zarvo::StreamConvertor;

namespace {

/// Whatever went in, the top-level boxes must fill the file, and one of them must be the movie.
void checkBoxes(ByteView file)
{
    MediaBase::ByteReader in(file);
    int movies = 0;
    while (!in.atEnd()) {
        const uint32_t size = in.be32();
        movies += in.text(4) == "moov";
        in.skip(size == 1 ? in.be64() - 16 : size - 8);
    }
    if (!in.ok() || movies != 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr const char* kVariants[] = {"mp4", "mp464", "mp4noseek", "mov", "mov64"};
    constexpr size_t kDetectionSize = 4096;

    MediaBase::ByteReader in({data, size});
    const uint8_t choice = in.u8();
    registerComponents();
    const auto converter = Component::createComponentObject<IStreamToFile>(
        Component::kLocalClass, {}, "UNKNOWN", kVariants[(choice & 7) % std::size(kVariants)]);

    Bytes file;
    converter->setOption("preheaderlen", choice & 8 ? 1000 : 0, 0);
    converter->openWithCallback([&](OptionMap& place, IStreamConvertorData& block) {
        const auto offset = static_cast<size_t>(place["fileoffset"]);
        if (offset == 0 && !file.empty())
            checkBoxes(std::exchange(file, {}));
        file.resize(std::max(file.size(), offset + block.length()));
        std::ranges::copy(block.bytes(), file.data() + offset);
    });
    if (choice & 32)
        converter->setExtInfo("encryptkey_aes", asBytes("0123456789abcdef"));

    // A short input is repeated until the parser has enough to detect its format.
    for (size_t fed = 0; !in.atEnd() && fed < kDetectionSize; fed += in.remaining())
        converter->inputData(in.rest());
    // Only now, because every new file costs megabytes of fresh memory, which is slow under a sanitizer.
    if (choice & 16) {
        converter->setOption("convertmode", 1, 0);
        converter->inputData(in.rest());
    }
    converter->close();
    checkBoxes(file);
    return 0;
}

// A picture as a device uploads it, decrypted with the right key, a wrong one and none, into rooms of every size the
// frame allows.

#include "playercomponent/decrypt/PicDecrypter.h"
#include "playercomponent/log/Log.h"

#include <cstdlib>
#include <vector>

using namespace Zarvo;
using namespace Zarvo::QMCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setLogThreshold(0, "");
    // Exactly the input, so that a sanitizer sees a read beyond it.
    const std::vector<char> frame(data, data + size);
    const int length = static_cast<int>(size);
    for (const char* key : {"DEV-1", "another device", ""}) {
        for (const int room : {length, length / 2, 0}) {
            std::vector<char> out(static_cast<size_t>(room));
            int outLength = room;
            const DecryptResult result = CPicDecrypter::decryptData(frame.data(), length, key, out.data(), outLength);
            if (result == DecryptResult::Ok && (outLength < 0 || outLength > room))
                std::abort();
        }
    }
    int outLength = 0;
    CPicDecrypter::decryptData(frame.data(), length, nullptr, nullptr, outLength);
    return 0;
}

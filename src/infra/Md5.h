#pragma once

#include "mediabase/Bytes.h"

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace Zarvo::Utils {

/// The MD5 digest (RFC 1321), for the protocols that prescribe it. For one thread at a time.
class CMd5 {
public:
    CMd5();

    /// Starts a new digest.
    void init();
    /// Adds bytes. After `hex` they start a new digest.
    void update(ByteView bytes);
    void update(std::string_view text);
    /// Finishes the digest and answers its 32 lower-case digits, the same ones until more bytes are added.
    std::string hex();

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> m_context;
    std::string m_hex; ///< Empty until the digest is finished.
};

/// The digest of one text, as `CMd5::hex` gives it.
std::string md5Hex(std::string_view text);

} // namespace Zarvo::Utils

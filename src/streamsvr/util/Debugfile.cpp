#include "streamsvr/util/Debugfile.h"

#include <array>
#include <mutex>

namespace Zarvo::StreamSvr::Debugfile {
namespace {

std::mutex filterMutex;
std::array<char, kMaxLength + 1> filter{};

} // namespace

void set(std::string_view text)
{
    const std::lock_guard lock(filterMutex);
    filter[text.copy(filter.data(), kMaxLength)] = '\0';
}

std::string get()
{
    const std::lock_guard lock(filterMutex);
    return filter.data();
}

bool selects(std::string_view sourceFile)
{
    const std::lock_guard lock(filterMutex);
    return filter[0] != '\0' && sourceFile.find(filter.data()) != std::string_view::npos;
}

} // namespace Zarvo::StreamSvr::Debugfile

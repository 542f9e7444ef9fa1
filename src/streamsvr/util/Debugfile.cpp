#include "streamsvr/util/Debugfile.h"

#include <array>
#include <mutex>

namespace Zarvo::StreamSvr::Debugfile {
namespace {

std::mutex filterMutex;
std::array<char, kMaxLength + 1> filter{};
std::array<char, kMaxLength + 1> functionFilter{};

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

void setFunction(std::string_view name)
{
    const std::lock_guard lock(filterMutex);
    functionFilter[name.copy(functionFilter.data(), kMaxLength)] = '\0';
}

std::string getFunction()
{
    const std::lock_guard lock(filterMutex);
    return functionFilter.data();
}

bool selects(std::string_view sourceFile, std::string_view function)
{
    const std::lock_guard lock(filterMutex);
    if (sourceFile.find(filter.data()) == std::string_view::npos)
        return false;
    return functionFilter[0] != '\0' ? function.substr(0, kMaxLength) == functionFilter.data() : filter[0] != '\0';
}

} // namespace Zarvo::StreamSvr::Debugfile

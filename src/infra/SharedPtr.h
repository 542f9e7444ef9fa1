#pragma once

#include <memory>

namespace Zarvo::Memory {

/// The pointer to an object that has several owners.
template <class T>
using TSharedPtr = std::shared_ptr<T>;

} // namespace Zarvo::Memory

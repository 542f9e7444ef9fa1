#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Zarvo::Infra {

/// What a functor holds. The values between `FirstCallType` and `AnyCallType` are member calls that tell the callee
/// their value through `currentCallType`.
enum class FunctionKind : uint32_t {
    Empty = 0,
    Member = 1,
    Free = 2,
    Closure = 3,
    FirstCallType = 16,
    AnyCallType = 0xFFFFFFFF, ///< Cannot be called; equals the same member and object with any call type.
};

/// The kind of the last functor with a call type that this thread called.
FunctionKind& currentCallType();

void reportInvalidCall(FunctionKind kind, const char* typeName);

/// A callback that, unlike std::function, can be compared and so be detached again.
///
///     TFunction<void, int> a(&CPlayer::onEvent, this), b(&onEvent), c([&](int event) { ... });
///
/// A lambda equals only the copies of its functor, which share its captures. A functor is a plain value: whoever
/// holds one guards it.
template <class R, class... Args>
class TFunction {
public:
    TFunction() = default;
    TFunction(std::nullptr_t) {}

    /// A free function (null gives the empty functor) or a lambda.
    template <class F>
        requires(!std::is_same_v<F, TFunction> && !std::is_member_pointer_v<F> && std::is_invocable_r_v<R, F&, Args...>)
    TFunction(F callable)
    {
        if constexpr (std::is_pointer_v<F>)
            bindFree(callable);
        else
            bindClosure(std::move(callable));
    }

    /// A member function and its object, which must outlive every call.
    template <class Signature, class Class, class Object>
        requires std::is_invocable_r_v<R, Signature Class::*, Object*, Args...>
    TFunction(Signature Class::*method, Object* object, FunctionKind kind = FunctionKind::Member)
        : m_object(const_cast<Class*>(static_cast<const Class*>(object))),
          m_kind(kind),
          m_typeName(typeid(Object*).name())
    {
        store(method);
        m_invoke = [](const TFunction& self, Args&&... args) -> R {
            auto* target = static_cast<Class*>(self.m_object);
            return static_cast<R>((target->*self.load<Signature Class::*>())(std::forward<Args>(args)...));
        };
    }

    // There are no moves: they would leave a functor that looks callable and has lost its lambda.
    TFunction(const TFunction&) = default;
    TFunction& operator=(const TFunction&) = default;

    bool empty() const { return m_kind == FunctionKind::Empty; }
    explicit operator bool() const { return !empty(); }
    FunctionKind kind() const { return m_kind; }
    const void* object() const { return m_object; }
    const char* typeName() const { return m_typeName; }

    /// Calling an empty functor prints a complaint and yields the zero value.
    R operator()(Args... args) const
    {
        if (hasCallType() && m_kind != FunctionKind::AnyCallType) {
            currentCallType() = m_kind;
        } else if (empty() || m_kind > FunctionKind::Closure) {
            reportInvalidCall(m_kind, m_typeName);
            return R();
        }
        return m_invoke(*this, std::forward<Args>(args)...);
    }

    bool operator==(const TFunction& other) const
    {
        const bool wildcard = hasCallType() && other.hasCallType() &&
                              (m_kind == FunctionKind::AnyCallType || other.m_kind == FunctionKind::AnyCallType);
        return (wildcard || m_kind == other.m_kind) && m_function == other.m_function && m_object == other.m_object;
    }

private:
    using Storage = std::array<std::byte, sizeof(void (std::type_info::*)())>;

    template <class Pointer>
    void bindFree(Pointer function)
    {
        if (!function)
            return;
        m_kind = FunctionKind::Free;
        store(function);
        m_invoke = [](const TFunction& self, Args&&... args) -> R {
            return static_cast<R>(self.load<Pointer>()(std::forward<Args>(args)...));
        };
    }

    template <class Closure>
    void bindClosure(Closure closure)
    {
        m_kind = FunctionKind::Closure;
        m_closure = std::make_shared<Closure>(std::move(closure));
        m_object = m_closure.get();
        m_invoke = [](const TFunction& self, Args&&... args) -> R {
            return static_cast<R>((*static_cast<Closure*>(self.m_object))(std::forward<Args>(args)...));
        };
    }

    template <class Pointer>
    void store(Pointer function)
    {
        static_assert(sizeof(Pointer) <= sizeof(Storage));
        std::memcpy(m_function.data(), &function, sizeof(Pointer));
    }

    template <class Pointer>
    Pointer load() const
    {
        Pointer function;
        std::memcpy(&function, m_function.data(), sizeof(Pointer));
        return function;
    }

    bool hasCallType() const { return m_kind >= FunctionKind::FirstCallType; }

    Storage m_function{};
    void* m_object = nullptr;
    FunctionKind m_kind = FunctionKind::Empty;
    const char* m_typeName = nullptr;
    R (*m_invoke)(const TFunction&, Args&&...) = nullptr;
    std::shared_ptr<void> m_closure;
};

template <class R>
using TFunction0 = TFunction<R>;
template <class R, class A1>
using TFunction1 = TFunction<R, A1>;
template <class R, class A1, class A2>
using TFunction2 = TFunction<R, A1, A2>;
template <class R, class A1, class A2, class A3>
using TFunction3 = TFunction<R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4>
using TFunction4 = TFunction<R, A1, A2, A3, A4>;
template <class R, class A1, class A2, class A3, class A4, class A5>
using TFunction5 = TFunction<R, A1, A2, A3, A4, A5>;

} // namespace Zarvo::Infra

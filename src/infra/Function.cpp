/*
 * Keeps one call type per thread, so that threads calling functors at once do not overwrite each
 * other's, and prints complaints about invalid calls.
 */
#include "infra/Function.h"

#include <cstdio>

namespace Zarvo::Infra {

FunctionKind& currentCallType()
{
    thread_local FunctionKind callType = FunctionKind::Empty;
    return callType;
}

void reportInvalidCall(FunctionKind kind, const char* typeName)
{
    std::fprintf(stderr, "FUNCTION_FUNCTION::operator() invalid function type : %u, typeid : %s\n",
                 static_cast<unsigned>(kind), typeName ? typeName : "(null)");
}

} // namespace Zarvo::Infra

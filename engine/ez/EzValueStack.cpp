#include "EzValueStack.h"

#include <utility>

namespace Vantorel {

EzValueStack::~EzValueStack()
{
    clear();
    ::operator delete(first);
}

void EzValueStack::grow()
{
    const size_t count = size();
    const size_t capacity = count < 16 ? 32 : count * 2;
    auto* fresh = static_cast<EzValue*>(::operator new(capacity * sizeof(EzValue)));
    for (size_t i = 0; i < count; ++i) {
        new (fresh + i) EzValue(std::move(first[i]));
        first[i].~EzValue();
    }
    ::operator delete(first);
    first = fresh;
    top = fresh + count;
    limit = fresh + capacity;
}

} // namespace Vantorel

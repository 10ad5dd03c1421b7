#include "EzValueStack.h"

#include <algorithm>
#include <utility>

namespace Vantorel {

EzValueStack::~EzValueStack() {
    clear();
    ::operator delete(first);
}

bool EzValueStack::grow() {
    const size_t count = size();
    if (count >= maxValues)
        return false;
    const size_t capacity = std::min(count < 16 ? size_t(32) : count * 2, maxValues);
    auto* fresh = static_cast<EzValue*>(::operator new(capacity * sizeof(EzValue)));
    for (size_t i = 0; i < count; ++i) {
        new (fresh + i) EzValue(std::move(first[i]));
        first[i].~EzValue();
    }
    ::operator delete(first);
    first = fresh;
    top = fresh + count;
    limit = fresh + capacity;
    return true;
}

} // namespace Vantorel

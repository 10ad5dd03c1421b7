#pragma once

#include <cstddef>
#include <new>

#include "EzValue.h"

namespace Vantorel {

// The machine's value stack: contiguous values with inline push and pop, the growth kept out
// of line so that a push costs a compare and a store. It never grows past maxValues: a push
// there fails.
class EzValueStack {
public:
    explicit EzValueStack(size_t maxValues) : maxValues(maxValues) {}
    EzValueStack(const EzValueStack&) = delete;
    EzValueStack& operator=(const EzValueStack&) = delete;
    ~EzValueStack();

    size_t size() const { return static_cast<size_t>(top - first); }
    bool empty() const { return top == first; }
    EzValue& back() { return top[-1]; }
    const EzValue& back() const { return top[-1]; }
    EzValue& operator[](size_t i) { return first[i]; }
    const EzValue& operator[](size_t i) const { return first[i]; }
    EzValue* begin() { return first; }
    EzValue* end() { return top; }
    const EzValue* begin() const { return first; }
    const EzValue* end() const { return top; }

    bool push_back(const EzValue& value) {
        if (top == limit && !grow())
            return false;
        new (top) EzValue(value);
        ++top;
        return true;
    }
    bool push_back(EzValue&& value) {
        if (top == limit && !grow())
            return false;
        new (top) EzValue(std::move(value));
        ++top;
        return true;
    }
    bool pushInt(int32_t value) {
        if (top == limit && !grow())
            return false;
        new (top) EzValue(EzValue::ofInt(value));
        ++top;
        return true;
    }
    bool pushReal(float value) {
        if (top == limit && !grow())
            return false;
        new (top) EzValue(EzValue::ofReal(value));
        ++top;
        return true;
    }
    void pop_back() {
        --top;
        top->~EzValue();
    }
    void clear() {
        while (top != first)
            pop_back();
    }

private:
    // The dispatch loop keeps the top in a register between its own pushes and pops and
    // stores it back before anything else can see the stack.
    friend class EzVM;

    [[gnu::noinline]] bool grow();

    size_t maxValues;
    EzValue* first = nullptr;
    EzValue* top = nullptr;
    EzValue* limit = nullptr;
};

} // namespace Vantorel

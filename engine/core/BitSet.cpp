/*
 * Range-checks the flag index before each shift, since shifting a 32-bit word by a negative count
 * or by 32 or more is undefined; a bad index logs an error, reads as false and changes nothing.
 */
#include "BitSet.h"

#include "Log.h"

namespace Vantorel {

bool BitSet::isSet(int i) const
{
    if (i < 0 || i > 31) {
        Log::errorf("BitSet [%d] invalid member, expecting value between 0 and 31\n", i);
        return false;
    }
    return (bits >> i) & 1u;
}

void BitSet::setBit(int i)
{
    if (i < 0 || i > 31) {
        Log::errorf("BitSet::setBit(%d) invalid member, expecting value between 0 and 31\n", i);
        return;
    }
    bits |= 1u << i;
}

void BitSet::clearBit(int i)
{
    if (i < 0 || i > 31) {
        Log::errorf("BitSet::clearBit(%d) invalid member, expecting value between 0 and 31\n", i);
        return;
    }
    bits &= ~(1u << i);
}

} // namespace Vantorel

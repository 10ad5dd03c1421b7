/*
 * Sets the starting flag bits of a new subdivision container.
 */
#include "SubdGeometry.h"

namespace Vantorel {

SubdGeometry::SubdGeometry() {
    for (int bit : {1, 2, 3, 12})
        firstFlags.setBit(bit);
    secondFlags.setBit(3);
}

} // namespace Vantorel

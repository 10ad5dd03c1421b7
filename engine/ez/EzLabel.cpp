/*
 * Hands out consecutive label numbers and marks flow fields as unset.
 */
#include "EzLabel.h"

namespace Vantorel {

int32_t labelCounter = 0;

void takeLabelNumber(LabelRecord& label)
{
    label.number = labelCounter++;
    label.flowNode = -1;
    label.flowPort = -1;
}

} // namespace Vantorel

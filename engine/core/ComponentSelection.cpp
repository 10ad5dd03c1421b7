/*
 * Bounds-checked lookup whose fallback is one shared static entry, so the returned reference stays
 * valid after a bad index.
 */
#include "ComponentSelection.h"

#include "Log.h"

namespace Vantorel {

const SelectedComponent& ComponentSelection::at(int index) const
{
    static const SelectedComponent none;
    if (index < 0 || index >= entries.getCount()) {
        Log::errorf("List [%d] reindexation error size 0->%d\n", index, entries.getCount());
        return none;
    }
    return entries.get(index);
}

} // namespace Vantorel

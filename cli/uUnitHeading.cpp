/*
 * Leaves the test for a unit heading to the uses parser.
 */
#include "uUnitHeading.h"

#include "pascal/uUsesParser.h"

namespace tessaly {

bool HasUnitHeading(const std::string& text)
{
    return pascal::StartsAsUnit(text);
}

} // namespace tessaly

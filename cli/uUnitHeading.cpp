/*
 * Judges a text by one parser token, so nothing after the heading keyword matters.
 */
#include "uUnitHeading.h"

#include "pascal/uPasParser.h"

namespace tessaly {

bool HasUnitHeading(const std::string& text)
{
    pascal::TmPasParser parser;
    parser.SetSource(text.c_str());
    parser.NextNonFiller();
    return parser.Token().Kind == pascal::tkUnit;
}

} // namespace tessaly

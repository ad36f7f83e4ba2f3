#include "uNameMatch.h"

#include "platform/uSysUtils.h"

namespace lokset {

bool StartsWithIgnoringCase(std::string_view item, std::string_view text)
{
    if (item.size() < text.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (platform::LowerCaseChar(item[i]) != platform::LowerCaseChar(text[i]))
            return false;
    return true;
}

} // namespace lokset

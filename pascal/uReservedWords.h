// The words that Pascal reserves: no identifier, and so no unit and no part of a dotted unit
// name, may be spelt like one, in any letter case.
#pragma once

#include <string_view>

namespace pascal {

/// True when `word` is a reserved word (`begin`, `File`, `TYPE`...). Directives (`index`,
/// `name`, `message`...) are not: they may name anything.
bool IsReservedWord(std::string_view word);

/// True when a part of the dotted name (`System.Type`: `Type`) is a reserved word.
bool HasReservedPart(std::string_view dottedName);

/// True for an identifier, or identifiers joined by points (`Demo.Money`), none of them a
/// reserved word: a name a uses clause can hold.
bool IsUnitName(std::string_view name);

} // namespace pascal

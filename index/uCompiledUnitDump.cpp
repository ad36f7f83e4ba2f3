#include "index/uCompiledUnitDump.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>
#include <unordered_map>

namespace identifiers {

namespace {

// A structural walk over the dump's bytes: only the unit's members and the interface's
// entries are looked at, each entry parsed on its own, so that a dump of a hundred megabytes
// is never held twice and one entry the dumper wrote wrongly costs only that entry.

constexpr size_t npos = std::string::npos;

size_t SkipBlanks(const std::string& s, size_t i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
        ++i;
    return i;
}

// Past the string that starts at s[i] ('"'); npos when it does not end.
size_t SkipString(const std::string& s, size_t i)
{
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i + 1;
    }
    return npos;
}

// Past the value that starts at s[i]; npos when it does not end. Brackets are counted, not
// matched: the entry's own parse judges it.
size_t SkipValue(const std::string& s, size_t i)
{
    if (i >= s.size())
        return npos;
    if (s[i] == '"')
        return SkipString(s, i);
    if (s[i] != '[' && s[i] != '{') {
        while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}' &&
               !std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        return i;
    }
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            i = SkipString(s, i);
            if (i == npos)
                return npos;
            continue;
        }
        if (c == '[' || c == '{')
            ++depth;
        else if ((c == ']' || c == '}') && --depth == 0)
            return i + 1;
        ++i;
    }
    return npos;
}

// Calls `each(start, end)` for every value of the array or the member of the object at s[i]
// (`each(keyStart, keyEnd, valueStart, valueEnd)` for an object); false when it is malformed.
template <typename TEach>
bool EachArrayValue(const std::string& s, size_t i, TEach each)
{
    if (i >= s.size() || s[i] != '[')
        return false;
    i = SkipBlanks(s, i + 1);
    if (i < s.size() && s[i] == ']')
        return true;
    for (;;) {
        const size_t end = SkipValue(s, i);
        if (end == npos || end == i)
            return false;
        each(i, end);
        i = SkipBlanks(s, end);
        if (i < s.size() && s[i] == ']')
            return true;
        if (i >= s.size() || s[i] != ',')
            return false;
        i = SkipBlanks(s, i + 1);
    }
}

template <typename TEach>
bool EachMember(const std::string& s, size_t i, TEach each)
{
    if (i >= s.size() || s[i] != '{')
        return false;
    i = SkipBlanks(s, i + 1);
    if (i < s.size() && s[i] == '}')
        return true;
    for (;;) {
        if (i >= s.size() || s[i] != '"')
            return false;
        const size_t keyEnd = SkipString(s, i);
        if (keyEnd == npos)
            return false;
        size_t value = SkipBlanks(s, keyEnd);
        if (value >= s.size() || s[value] != ':')
            return false;
        value = SkipBlanks(s, value + 1);
        const size_t end = SkipValue(s, value);
        if (end == npos || end == value)
            return false;
        each(std::string_view(s).substr(i + 1, keyEnd - i - 2), value, end);
        i = SkipBlanks(s, end);
        if (i < s.size() && s[i] == '}')
            return true;
        if (i >= s.size() || s[i] != ',')
            return false;
        i = SkipBlanks(s, i + 1);
    }
}

// The dumper writes some float constants in ways JSON has not: a bare word (`Nan`, `+Inf`), a
// number past a double's range (an extended's 1.1E+4932). A constant's value is not needed:
// when an entry does not parse, its scalar values become null and the entry is read again.
QByteArray WithScalarValuesAsNull(QByteArray text)
{
    const QByteArray key = "\"Value\":";
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        qsizetype start = at + key.size();
        while (start < text.size() && text[start] == ' ')
            ++start;
        if (start >= text.size() || text[start] == '"' || text[start] == '[' || text[start] == '{')
            continue;
        qsizetype end = start;
        while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' &&
               text[end] != '\n')
            ++end;
        text.replace(start, end - start, "null");
    }
    return text;
}

std::optional<QJsonObject> ParseObject(const std::string& s, size_t start, size_t end)
{
    const QByteArray text = QByteArray::fromRawData(s.data() + start, qsizetype(end - start));
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        doc = QJsonDocument::fromJson(WithScalarValuesAsNull(QByteArray(text)), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// An interface entry with only the members read here: a class's or a record's fields (its
// methods with their parameters) are most of a dump, and are stepped over, not parsed.
std::optional<QJsonObject> ParseEntry(const std::string& s, size_t start)
{
    std::string kept = "{";
    const bool wellFormed = EachMember(s, start, [&](std::string_view key, size_t from, size_t to) {
        if (key != "Type" && key != "Name" && key != "SymId" && key != "Pos" && key != "ObjType" &&
            key != "Options" && key != "Elements")
            return;
        if (kept.size() > 1)
            kept += ',';
        kept.append("\"").append(key).append("\":").append(s, from, to - from);
    });
    if (!wellFormed)
        return std::nullopt;
    kept += '}';
    return ParseObject(kept, 0, kept.size());
}

bool IsIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// The name the source wrote: a generic's `TList$1` is `TList`; empty for the compiler's own
// symbols (`$vmtdef$...`, operators as `$assign`, a specialization's `...$crc...`).
std::string SourceName(const QString& dumped)
{
    std::string name = dumped.toStdString();
    if (const size_t dollar = name.find('$'); dollar != npos) {
        const std::string arity = name.substr(dollar + 1);
        if (arity.empty() ||
            !std::all_of(arity.begin(), arity.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        name.erase(dollar);
    }
    return IsIdentifier(name) ? name : std::string();
}

TDeclKind KindOf(const QJsonObject& o)
{
    const QString type = o.value("Type").toString();
    if (type == "obj") {
        const QString of = o.value("ObjType").toString();
        if (of == "class")
            return TDeclKind::dkClass;
        if (of == "object")
            return TDeclKind::dkObject;
        if (of == "interface" || of == "dispinterface")
            return TDeclKind::dkInterface;
        if (of == "helper")
            return TDeclKind::dkHelper;
        return TDeclKind::dkType;
    }
    if (type == "rec")
        return TDeclKind::dkRecord;
    if (type == "enum")
        return TDeclKind::dkEnumeration;
    if (type == "set")
        return TDeclKind::dkSet;
    if (type == "ptr")
        return TDeclKind::dkPointer;
    if (type == "proctype")
        return TDeclKind::dkProceduralType;
    if (type == "const")
        return TDeclKind::dkConstant;
    // A typed constant is stored as a variable; a unit-level property reads as one.
    if (type == "var" || type == "prop")
        return TDeclKind::dkVariable;
    if (type == "proc") {
        const QJsonArray options = o.value("Options").toArray();
        return options.contains(QStringLiteral("function")) ||
                       options.contains(QStringLiteral("operator"))
                   ? TDeclKind::dkFunction
                   : TDeclKind::dkProcedure;
    }
    return TDeclKind::dkType; // aliases, arrays, subranges, strings, class references...
}

struct TRow {
    TDeclaration Declaration;
    int FileIndex = 0;
    bool KindUndefined =
        false; ///< a generic's stand-in symbol ("undefined"): a later definition gives its kind
};

void AddRow(std::vector<TRow>& rows, const QJsonObject& o, const std::string& name, TDeclKind kind)
{
    TRow row;
    row.Declaration.Name = name;
    row.Declaration.Kind = kind;
    const QJsonObject pos = o.value("Pos").toObject();
    row.Declaration.Line = pos.value("Line").toInt();
    row.Declaration.Column = pos.value("Col").toInt();
    row.FileIndex = pos.value("File").toInt();
    row.KindUndefined = o.value("Type").toString() == "undefined";
    rows.push_back(std::move(row));
}

void AddEntry(std::vector<TRow>& rows, const QJsonObject& o)
{
    // The values of every enumeration, of a named type or not, stand in the unit's scope
    // unless the type is scoped (sorted out later).
    for (const QJsonValue& element : o.value("Elements").toArray()) {
        const QJsonObject value = element.toObject();
        const std::string name = SourceName(value.value("Name").toString());
        if (!name.empty())
            AddRow(rows, value, name, TDeclKind::dkEnumValue);
    }
    // Entries without a symbol are the types the symbols' declarations use (a method's type,
    // an anonymous array): not declared under a name.
    if (!o.contains("SymId"))
        return;
    const std::string name = SourceName(o.value("Name").toString());
    if (!name.empty())
        AddRow(rows, o, name, KindOf(o));
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One row per name (overloads, a generic's stand-in and its definitions), in the order of the
// files as the compiler opened them and of the positions in each.
std::vector<TDeclaration> Finished(std::vector<TRow> rows, const std::vector<std::string>& files)
{
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        return std::tie(a.FileIndex, a.Declaration.Line, a.Declaration.Column) <
               std::tie(b.FileIndex, b.Declaration.Line, b.Declaration.Column);
    });
    std::vector<TDeclaration> declarations;
    std::vector<bool> kindUndefined;
    std::unordered_map<std::string, size_t> seen;
    for (TRow& row : rows) {
        // An enumeration value is kept apart: a scoped one, dropped later, must not hide the
        // constant of the same name.
        std::string key = LowerCase(row.Declaration.Name);
        if (row.Declaration.Kind == TDeclKind::dkEnumValue)
            key += '.';
        const auto [at, added] = seen.emplace(std::move(key), declarations.size());
        if (!added) {
            if (kindUndefined[at->second] && !row.KindUndefined) {
                declarations[at->second].Kind = row.Declaration.Kind;
                kindUndefined[at->second] = false;
            }
            continue;
        }
        if (row.FileIndex >= 1 && size_t(row.FileIndex) <= files.size())
            row.Declaration.File = files[size_t(row.FileIndex) - 1];
        declarations.push_back(std::move(row.Declaration));
        kindUndefined.push_back(row.KindUndefined);
    }
    return declarations;
}

} // namespace

std::optional<TUnitDeclarations> DeclarationsFromDump(const std::string& json)
{
    std::optional<TUnitDeclarations> found;
    auto readUnit = [&](size_t start, size_t) {
        if (found)
            return;
        TUnitDeclarations unit;
        std::vector<TRow> rows;
        std::vector<std::string> files;
        // The dumper leaves out the "Interface" member of a unit whose interface is empty (the
        // code-page units): a unit that lists its files but no interface declares nothing.
        bool isUnit = false, hasFiles = false, hasInterface = false, interfaceBroken = false;
        const bool wellFormed =
            EachMember(json, start, [&](std::string_view key, size_t from, size_t to) {
                if (key == "Type" || key == "Name" || key == "Files") {
                    const std::string wrapped = "{\"v\":" + json.substr(from, to - from) + "}";
                    const std::optional<QJsonObject> o = ParseObject(wrapped, 0, wrapped.size());
                    const QJsonValue v = o ? o->value("v") : QJsonValue();
                    if (key == "Type")
                        isUnit = v.toString() == "unit";
                    else if (key == "Name")
                        unit.UnitName = v.toString().toStdString();
                    else if ((hasFiles = v.isArray()))
                        for (const QJsonValue& file : v.toArray())
                            files.push_back(file.toObject().value("Name").toString().toStdString());
                } else if (key == "Interface") {
                    hasInterface = true;
                    interfaceBroken = !EachArrayValue(json, from, [&](size_t a, size_t) {
                        if (const std::optional<QJsonObject> entry = ParseEntry(json, a))
                            AddEntry(rows, *entry);
                    });
                }
            });
        if (!wellFormed || !isUnit || interfaceBroken || !(hasInterface || hasFiles) ||
            unit.UnitName.empty())
            return;
        unit.Declarations = Finished(std::move(rows), files);
        found = std::move(unit);
    };
    if (!EachArrayValue(json, SkipBlanks(json, 0), readUnit))
        return std::nullopt;
    return found;
}

std::vector<std::string> UnscopedEnumValues(const std::string& textDump)
{
    std::vector<std::string> names;
    const std::string_view text(textDump);
    const std::string_view prefix = "Enumeration symbol ";
    bool inInterface = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;
        // Sections are headed by an unindented title over a line of dashes; the symbols of an
        // enumeration type's own table are indented.
        if (line == "Interface Symbols")
            inInterface = true;
        else if (line.starts_with("Interface Macro Symbols") ||
                 line.starts_with("Implementation symtable"))
            inInterface = false;
        else if (inInterface && line.starts_with(prefix))
            names.emplace_back(line.substr(prefix.size()));
    }
    return names;
}

void KeepUnscopedEnumValues(TUnitDeclarations& unit, const std::vector<std::string>& unscoped)
{
    std::set<std::string> keep;
    for (const std::string& name : unscoped)
        keep.insert(LowerCase(name));
    std::erase_if(unit.Declarations, [&](const TDeclaration& d) {
        return d.Kind == TDeclKind::dkEnumValue && !keep.contains(LowerCase(d.Name));
    });
}

} // namespace identifiers

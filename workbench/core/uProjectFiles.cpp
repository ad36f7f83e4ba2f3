#include "uProjectFiles.h"

#include "uXmlProlog.h"
#include "uXmlTags.h"

#include "platform/uSysUtils.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <ranges>

namespace workbench {

bool HasExt(const std::string& path, const char* ext)
{
    return platform::SameText(platform::ExtractFileExt(path), ext);
}

namespace {

std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string ToStd(const QString& s)
{
    return s.toStdString();
}

bool XmlError(const QXmlStreamReader& xml, const std::string& path, std::string* error)
{
    if (error)
        *error = "\"" + path + "\" is not a well-formed project file (line " +
                 std::to_string(xml.lineNumber()) + ", column " +
                 std::to_string(xml.columnNumber()) + ": " + ToStd(xml.errorString()) + ")";
    return false;
}

// The end of a read: an XML error, or a file without any element, is not a project file.
bool XmlFinished(const QXmlStreamReader& xml, bool sawRoot, const std::string& path,
                 std::string* error)
{
    if (xml.hasError())
        return XmlError(xml, path, error);
    if (!sawRoot) {
        if (error)
            *error = "\"" + path + "\" is not a well-formed project file (no XML element)";
        return false;
    }
    return true;
}

bool RefuseDocumentType(const std::string& path, std::string* error)
{
    if (error)
        *error = "\"" + path +
                 "\" is not read: project files with a document type declaration (<!DOCTYPE>) "
                 "are refused";
    return false;
}

bool RefuseAmbiguous(const std::string& path, const std::string& why, std::string* error)
{
    if (error)
        *error = "\"" + path + "\" cannot be read unambiguously: " + why;
    return false;
}

QByteArray Bytes(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Calls `token` at each token of the XML text that `xml` reads; false with a message when the
// text is not well formed, holds no element at all or declares a document type. The declaration
// is looked for before the parser starts, so that none of its entities is ever expanded; the
// parser's own sight of one (in an encoding the look missed) stops the read at once.
template <class F>
bool ReadXmlTokens(const std::string& path, std::string_view bytes, std::string* error,
                   QXmlStreamReader& xml, F&& token)
{
    if (HasDocumentTypeDeclaration(bytes))
        return RefuseDocumentType(path, error);
    xml.addData(Bytes(bytes));
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isDTD())
            return RefuseDocumentType(path, error);
        sawRoot = sawRoot || xml.isStartElement();
        token(xml);
    }
    return XmlFinished(xml, sawRoot, path, error);
}

// Calls `element` at each start element of the XML text; false with a message as ReadXmlTokens.
template <class F>
bool ReadXmlElements(const std::string& path, std::string_view bytes, std::string* error,
                     F&& element)
{
    QXmlStreamReader xml;
    return ReadXmlTokens(path, bytes, error, xml, [&](QXmlStreamReader& reader) {
        if (reader.isStartElement())
            element(reader);
    });
}

// One start tag as a reader sees it: its depth, its name and its attributes in order, joined by
// NULs (which no name or well-formed value holds).
std::string TagKey(size_t depth, std::string_view name)
{
    std::string key = std::to_string(depth);
    key += '\0';
    key += name;
    return key;
}

void AddAttributeToKey(std::string& key, std::string_view name, std::string_view value)
{
    key += '\0';
    key += name;
    key += '=';
    key += value;
}

struct TSeenTag {
    std::string Key;
    std::string Name;
    int64_t Line = 0;
};

int64_t LineAt(std::string_view bytes, size_t offset)
{
    return 1 + std::count(bytes.begin(), bytes.begin() + std::min(offset, bytes.size()), '\n');
}

std::vector<TSeenTag> TagsOfTheWalk(std::string_view bytes)
{
    std::vector<TSeenTag> tags;
    WalkXmlStartTags(bytes, [&](const TXmlStartTag& tag) {
        TSeenTag seen{TagKey(tag.Path.size(), tag.Name()), std::string(tag.Name()),
                      LineAt(bytes, size_t(tag.Offset))};
        for (const TXmlAttribute& a : tag.Attributes)
            AddAttributeToKey(seen.Key, a.Name, a.Value);
        tags.push_back(std::move(seen));
    });
    return tags;
}

// The start tags Qt's reader sees, namespaces unprocessed so that xmlns attributes stay
// attributes as the walk sees them; false with a message when the text cannot be read.
bool TagsOfTheParser(const std::string& path, std::string_view bytes, std::vector<TSeenTag>& tags,
                     std::string* error)
{
    QXmlStreamReader xml;
    xml.setNamespaceProcessing(false);
    size_t depth = 0;
    return ReadXmlTokens(path, bytes, error, xml, [&](QXmlStreamReader& reader) {
        if (reader.isEndElement()) {
            --depth;
            return;
        }
        if (!reader.isStartElement())
            return;
        const std::string name = ToStd(reader.qualifiedName().toString());
        TSeenTag seen{TagKey(++depth, name), name, reader.lineNumber()};
        for (const QXmlStreamAttribute& a : reader.attributes())
            AddAttributeToKey(seen.Key, ToStd(a.qualifiedName().toString()),
                              ToStd(a.value().toString()));
        tags.push_back(std::move(seen));
    });
}

// The Include of each DCCReference the walk sees, "" for one without.
std::vector<std::string> WalkedDccIncludes(std::string_view bytes)
{
    std::vector<std::string> includes;
    WalkXmlStartTags(bytes, [&](const TXmlStartTag& tag) {
        if (tag.Name() != "DCCReference")
            return;
        const TXmlAttribute* include = tag.Attribute("Include");
        includes.push_back(include ? include->Value : std::string());
    });
    return includes;
}

bool ReadBpg(std::string_view text, std::vector<std::string>& projects)
{
    // Join continued lines, then take "PROJECTS = a.exe b.bpl" and the rules "a.exe: a.dpr".
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\n';
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            std::string t = Trim(cur);
            if (!t.empty() && t.back() == '\\') {
                cur = t.substr(0, t.size() - 1) + " ";
                continue;
            }
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    std::vector<std::string> targets;
    std::vector<std::pair<std::string, std::string>> rules;
    for (const std::string& raw : lines) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == '!')
            continue;
        size_t eq = line.find('=');
        size_t colon = line.find(':');
        if (eq != std::string::npos && (colon == std::string::npos || eq < colon)) {
            if (Trim(line.substr(0, eq)) == "PROJECTS") {
                std::string list = line.substr(eq + 1);
                size_t p = 0;
                while (p < list.size()) {
                    while (p < list.size() && std::isspace(static_cast<unsigned char>(list[p])))
                        ++p;
                    size_t q = p;
                    while (q < list.size() && !std::isspace(static_cast<unsigned char>(list[q])))
                        ++q;
                    if (q > p)
                        targets.push_back(list.substr(p, q - p));
                    p = q;
                }
            }
            continue;
        }
        if (colon == std::string::npos || std::isspace(static_cast<unsigned char>(raw[0])))
            continue;
        std::string target = Trim(line.substr(0, colon));
        std::string source = Trim(line.substr(colon + 1));
        size_t sp = source.find_first_of(" \t");
        if (sp != std::string::npos)
            source = source.substr(0, sp);
        if (HasExt(source, ".dpr") || HasExt(source, ".dpk") || HasExt(source, ".dproj") ||
            HasExt(source, ".bdsproj"))
            rules.emplace_back(target, source);
    }
    if (targets.empty()) {
        for (auto& r : rules)
            projects.push_back(r.second);
        return true;
    }
    for (const std::string& t : targets)
        for (auto& r : rules)
            if (r.first == t) {
                projects.push_back(r.second);
                break;
            }
    return true;
}

} // namespace

bool ReadProjectFile(const std::string& path, std::string_view bytes, TProjectFileInfo& info,
                     std::string* error)
{
    bool bdsproj = HasExt(path, ".bdsproj");
    // A .dproj's references are edited in place by the tag walk's byte ranges.
    if (!bdsproj && !CheckProjectXml(path, bytes, error))
        return false;
    const size_t firstReference = info.References.size();
    const bool read = ReadXmlElements(path, bytes, error, [&](QXmlStreamReader& xml) {
        const QString name = xml.name().toString();
        if (bdsproj) {
            if (name == "Source" && xml.attributes().value("Name") == QLatin1String("MainSource")) {
                info.MainSource = Trim(ToStd(xml.readElementText()));
            } else if (name == "Directories" &&
                       xml.attributes().value("Name") == QLatin1String("SearchPath")) {
                info.UnitDir = Trim(ToStd(xml.readElementText()));
            }
        } else if (name == "MainSource" && info.MainSource.empty()) {
            // A DelphiCompile item's child says "MainSource" too; only a file name counts.
            std::string v = Trim(ToStd(xml.readElementText(QXmlStreamReader::SkipChildElements)));
            if (v != "MainSource")
                info.MainSource = v;
        } else if (name == "DCC_UnitSearchPath" && info.UnitDir.empty()) {
            info.UnitDir = Trim(ToStd(xml.readElementText()));
        } else if (name == "DCCReference") {
            info.References.push_back(ToStd(xml.attributes().value("Include").toString()));
        }
    });
    // An element read as text (the main source, the search path) hides what it holds from the
    // reader above, but not from the walk.
    if (read && !bdsproj &&
        !std::ranges::equal(info.References | std::views::drop(firstReference),
                            WalkedDccIncludes(bytes)))
        return RefuseAmbiguous(path, "two XML readers see different DCCReference items", error);
    return read;
}

bool CheckProjectXml(const std::string& path, std::string_view bytes, std::string* error)
{
    std::vector<TSeenTag> parsed;
    if (!TagsOfTheParser(path, bytes, parsed, error))
        return false;
    const std::vector<TSeenTag> walked = TagsOfTheWalk(bytes);
    const auto [p, w] =
        std::mismatch(parsed.begin(), parsed.end(), walked.begin(), walked.end(),
                      [](const TSeenTag& a, const TSeenTag& b) { return a.Key == b.Key; });
    if (p == parsed.end() && w == walked.end())
        return true;
    // The parser's sight names the element as it is written; the walk's only when it saw more.
    const TSeenTag& at = p != parsed.end() ? *p : *w;
    return RefuseAmbiguous(path,
                           "two XML readers see its element <" + at.Name + "> on line " +
                               std::to_string(at.Line) + " differently",
                           error);
}

bool ReadGroupFile(const std::string& path, std::string_view bytes,
                   std::vector<std::string>& projects, std::string* error)
{
    if (HasExt(path, ".bpg"))
        return ReadBpg(bytes, projects);
    return ReadXmlElements(path, bytes, error, [&](QXmlStreamReader& xml) {
        if (xml.name() != QLatin1String("Projects"))
            return;
        if (HasExt(path, ".groupproj")) {
            QString include = xml.attributes().value("Include").toString();
            if (!include.isEmpty())
                projects.push_back(ToStd(include));
        } else if (xml.attributes().hasAttribute("Name")) {
            // .bdsgroup: <Projects Name="Project1.exe">Project1.bdsproj</Projects>; "Targets" lists
            // the build targets, not files.
            bool targets = xml.attributes().value("Name") == QLatin1String("Targets");
            std::string file =
                Trim(ToStd(xml.readElementText(QXmlStreamReader::SkipChildElements)));
            if (!targets && !file.empty())
                projects.push_back(file);
        }
    });
}

std::string XmlEscape(std::string_view text)
{
    std::string r;
    for (char c : text) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        // Values may stand in single quotes too.
        case '\'': r += "&apos;"; break;
        default: r += c;
        }
    }
    return r;
}

std::vector<TXmlIncludeRef> FindDccReferences(std::string_view xml)
{
    std::vector<TXmlIncludeRef> refs;
    WalkXmlStartTags(xml, [&](const TXmlStartTag& tag) {
        if (tag.Name() != "DCCReference")
            return;
        if (const TXmlAttribute* include = tag.Attribute("Include"))
            refs.push_back({include->Value, include->Start, include->End});
    });
    return refs;
}

} // namespace workbench

#include "uProjectFiles.h"

#include "uXmlProlog.h"
#include "uXmlTags.h"

#include "platform/uSysUtils.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>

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

// Calls `element` at each start element of the XML text; false with a message when the text is
// not well formed, holds no element at all or declares a document type. The declaration is
// looked for before the parser starts, so that none of its entities is ever expanded; the
// parser's own sight of one (in an encoding the look missed) stops the read at once.
template <class F>
bool ReadXmlElements(const std::string& path, std::string_view bytes, std::string* error,
                     F&& element)
{
    if (HasDocumentTypeDeclaration(bytes))
        return RefuseDocumentType(path, error);
    QXmlStreamReader xml(Bytes(bytes));
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isDTD())
            return RefuseDocumentType(path, error);
        if (!xml.isStartElement())
            continue;
        sawRoot = true;
        element(xml);
    }
    return XmlFinished(xml, sawRoot, path, error);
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

// Qt's reader, namespaces unprocessed so that xmlns attributes stay attributes as the walk sees
// them, read start tag by start tag beside the walk: nothing of either is kept but the current
// tag. A document type declaration ends the read.
class TParserTags {
public:
    explicit TParserTags(std::string_view bytes)
    {
        FXml.setNamespaceProcessing(false);
        FXml.addData(Bytes(bytes));
    }

    /// Moves to the next start tag; false when there is none.
    bool Next()
    {
        while (!FDocumentType && !FXml.atEnd()) {
            FXml.readNext();
            if (FXml.isDTD())
                FDocumentType = true;
            else if (FXml.isEndElement())
                --FDepth;
            else if (FXml.isStartElement())
                return FSawRoot = true, ++FDepth, true;
        }
        return false;
    }

    std::string Key() const
    {
        std::string key = TagKey(FDepth, ToStd(FXml.qualifiedName().toString()));
        for (const QXmlStreamAttribute& a : FXml.attributes())
            AddAttributeToKey(key, ToStd(a.qualifiedName().toString()),
                              ToStd(a.value().toString()));
        return key;
    }

    std::string Where() const
    {
        return "<" + ToStd(FXml.qualifiedName().toString()) + "> on line " +
               std::to_string(FXml.lineNumber());
    }

    /// Reads the rest of the text; false with the message of XmlFinished or RefuseDocumentType.
    bool Finish(const std::string& path, std::string* error)
    {
        while (Next()) {
        }
        return FDocumentType ? RefuseDocumentType(path, error)
                             : XmlFinished(FXml, FSawRoot, path, error);
    }

private:
    QXmlStreamReader FXml;
    size_t FDepth = 0;
    bool FSawRoot = false, FDocumentType = false;
};

int64_t LineAt(std::string_view bytes, size_t offset)
{
    return 1 + std::count(bytes.begin(), bytes.begin() + std::min(offset, bytes.size()), '\n');
}

// "" when the walk and the parser see the same start tags; else the place where they part: the
// parser's tag there, or the walk's when the parser saw no more.
std::string WhereTheReadersPart(std::string_view bytes, TParserTags& parser)
{
    std::string where;
    WalkXmlStartTags(bytes, [&](const TXmlStartTag& tag) {
        if (!where.empty())
            return;
        std::string key = TagKey(tag.Path.size(), tag.Name());
        for (const TXmlAttribute& a : tag.Attributes)
            AddAttributeToKey(key, a.Name, a.Value);
        if (!parser.Next())
            where = "<" + std::string(tag.Name()) + "> on line " +
                    std::to_string(LineAt(bytes, size_t(tag.Offset)));
        else if (parser.Key() != key)
            where = parser.Where();
    });
    if (where.empty() && parser.Next())
        where = parser.Where();
    return where;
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
        // A line break is supplied after the last character, so a last line without one is still
        // stored.
        char c = i < text.size() ? text[i] : '\n';
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            std::string t = Trim(cur);
            if (!t.empty() && t.back() == '\\') {
                // The text so far stays in `cur` and the next line is appended: "PROJECTS = a.exe
                // \" followed by "b.bpl" gives one line. The blank keeps the two names apart.
                cur = t.substr(0, t.size() - 1) + " ";
                continue;
            }
            // Stored untrimmed, as a leading blank later marks a command line.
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
        // An '=' before a ':' makes it an assignment: "ROOT = C:\bin" is one, while "a.exe: a.dpr"
        // goes on to the rules below. Assignments other than PROJECTS are dropped.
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
        // An indented line is a command belonging to a rule, not a rule. raw[0] exists because the
        // trimmed line is not empty.
        if (colon == std::string::npos || std::isspace(static_cast<unsigned char>(raw[0])))
            continue;
        std::string target = Trim(line.substr(0, colon));
        std::string source = Trim(line.substr(colon + 1));
        // The first prerequisite is the project: "a.exe: a.dpr b.res" keeps "a.dpr".
        size_t sp = source.find_first_of(" \t");
        if (sp != std::string::npos)
            source = source.substr(0, sp);
        if (HasExt(source, ".dpr") || HasExt(source, ".dpk") || HasExt(source, ".dproj") ||
            HasExt(source, ".bdsproj"))
            rules.emplace_back(target, source);
    }
    // Without a PROJECTS list the rules' own order is the group's.
    if (targets.empty()) {
        for (auto& r : rules)
            projects.push_back(r.second);
        return true;
    }
    // PROJECTS sets the order, not the rules. The first rule with exactly that target wins, and a
    // target without one is left out.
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
        } else if (name == "DCC_IncludePath" && info.IncludePath.empty()) {
            info.IncludePath = Trim(ToStd(xml.readElementText()));
        } else if (name == "DCCReference") {
            info.References.push_back(ToStd(xml.attributes().value("Include").toString()));
        }
    });
    // An element read as text (the main source, the search path) hides what it holds from the
    // reader above, but not from the walk.
    const std::vector<std::string> walked =
        bdsproj ? std::vector<std::string>() : WalkedDccIncludes(bytes);
    if (read && !bdsproj &&
        !std::equal(info.References.begin() + std::ptrdiff_t(firstReference), info.References.end(),
                    walked.begin(), walked.end()))
        return RefuseAmbiguous(path, "two XML readers see different DCCReference items", error);
    return read;
}

bool CheckProjectXml(const std::string& path, std::string_view bytes, std::string* error)
{
    if (HasDocumentTypeDeclaration(bytes))
        return RefuseDocumentType(path, error);
    // One pass of each reader; a text that is not well formed is reported as such, not as read
    // differently.
    TParserTags parser(bytes);
    const std::string where = WhereTheReadersPart(bytes, parser);
    if (!parser.Finish(path, error))
        return false;
    return where.empty() ||
           RefuseAmbiguous(path, "two XML readers see its element " + where + " differently",
                           error);
}

bool ReadGroupFile(const std::string& path, std::string_view bytes,
                   std::vector<std::string>& projects, std::string* error)
{
    // Plain text, not XML: ReadBpg refuses nothing, so `error` is not passed.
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
            // Reading the text moves the reader to the end tag, which has no attributes, so Name
            // is looked at first.
            std::string file =
                Trim(ToStd(xml.readElementText(QXmlStreamReader::SkipChildElements)));
            if (!targets && !file.empty())
                projects.push_back(file);
        }
    });
}

std::string XmlEscape(std::string_view text)
{
    // One pass over the input, so the '&' of an entity just written is not escaped again. The
    // input must be unescaped text, or its entities are escaped a second time.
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

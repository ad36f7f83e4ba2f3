/*
 * Takes file names and search paths out of project and group files. The XML formats run through
 * ReadXmlElements, which hands start elements to a callback and turns a parse error or a missing
 * root into a message; make-file groups are split into lines and rules by ReadBpg instead.
 * FindDccReferences searches the raw text by hand, because it returns byte offsets into it.
 * ReadProjectFile and ReadGroupFile add to their output without clearing it, and a read that fails
 * midway leaves there what it had found.
 */
#include "uProjectFiles.h"

#include "platform/uSysUtils.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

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

QByteArray Bytes(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Calls `element` at each start element of the XML text; false with a message when the text is
// not well formed or holds no element at all.
template <class F>
bool ReadXmlElements(const std::string& path, std::string_view bytes, std::string* error,
                     F&& element)
{
    QXmlStreamReader xml(Bytes(bytes));
    bool sawRoot = false;
    // atEnd also turns true after an error, so malformed text leaves the loop and XmlFinished
    // tells the two endings apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        sawRoot = true;
        // The callback may read the element's text, which moves the reader to the end tag; the
        // loop goes on from there.
        element(xml);
    }
    return XmlFinished(xml, sawRoot, path, error);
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
    // In a .bdsproj a later match replaces an earlier one; in a .dproj the first non-empty
    // MainSource and search path stay, whatever later property groups say.
    bool bdsproj = HasExt(path, ".bdsproj");
    return ReadXmlElements(path, bytes, error, [&](QXmlStreamReader& xml) {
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
            // Without SkipChildElements a child element in here is a parse error and fails the
            // whole read.
            info.UnitDir = Trim(ToStd(xml.readElementText()));
        } else if (name == "DCCReference") {
            info.References.push_back(ToStd(xml.attributes().value("Include").toString()));
        }
    });
}

bool CheckXmlWellFormed(const std::string& path, std::string_view bytes, std::string* error)
{
    return ReadXmlElements(path, bytes, error, [](QXmlStreamReader&) {});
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
    static constexpr std::string_view tag = "<DCCReference";
    size_t p = 0;
    while ((p = xml.find(tag, p)) != std::string_view::npos) {
        p += tag.size();
        size_t close = xml.find('>', p);
        if (close == std::string_view::npos)
            break;
        std::string_view attrs = xml.substr(p, close - p);
        size_t a = 0;
        while ((a = attrs.find("Include", a)) != std::string_view::npos) {
            // A blank before the word and an '=' after it are required, which rules out "XInclude"
            // and "IncludeX".
            bool boundary = a > 0 && std::isspace(static_cast<unsigned char>(attrs[a - 1]));
            size_t q = a + 7;
            while (q < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[q])))
                ++q;
            if (!boundary || q >= attrs.size() || attrs[q] != '=') {
                a += 7;
                continue;
            }
            ++q;
            while (q < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[q])))
                ++q;
            if (q >= attrs.size() || (attrs[q] != '"' && attrs[q] != '\''))
                break;
            char quote = attrs[q];
            size_t end = attrs.find(quote, q + 1);
            if (end == std::string_view::npos)
                break;
            TXmlIncludeRef ref;
            // `q` and `end` count from `p`, where `attrs` begins. When a text opens with the tag
            // name, one blank and Include="a.pas", p is 13, q is 9 and end is 15, so the range is
            // 23 to 28, the quotes left out.
            ref.Start = int32_t(p + q + 1);
            ref.End = int32_t(p + end);
            // The raw value becomes the attribute of a tiny element, so that Qt resolves its
            // entities.
            QXmlStreamReader unescape(QByteArray("<a v=\"") +
                                      Bytes(attrs.substr(q + 1, end - q - 1)) + "\"/>");
            unescape.readNextStartElement();
            ref.Value = ToStd(unescape.attributes().value("v").toString());
            refs.push_back(std::move(ref));
            break;
        }
        p = close;
    }
    return refs;
}

} // namespace workbench

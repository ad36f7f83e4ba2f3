/*
 * Compares two texts line by line and gives the result as a unified diff or as changed byte spans.
 * Both public functions split the texts into lines, let EditScript produce one operation per line,
 * and walk the operations with a cursor into each text: Equal moves both cursors, Delete only the
 * first, Insert only the second. The lines are views, so both texts must stay in place during the
 * work.
 */
#include "uUnifiedDiff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessaly {

namespace {

constexpr size_t Context = 3;
// Above this many cells the middle part is shown as replaced whole: still a correct diff, and
// the commands change a few lines of a file, so the trimmed middle stays small.
constexpr size_t MaxTableCells = 4'000'000;

// The values are the characters that begin a diff line; AppendLine writes them as they are.
enum class TOp : char { Equal = ' ', Delete = '-', Insert = '+' };

// Each line keeps its LF, so a last line without one differs from the same line with it. An empty
// text gives no lines, and a final LF opens no empty one.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The edit script turning a into b: common prefix and suffix, a longest common subsequence of
// what lies between.
std::vector<TOp> EditScript(const std::vector<std::string_view>& a,
                            const std::vector<std::string_view>& b)
{
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    // Bounded by what the prefix left, so that no line counts twice: one line "x" against two of
    // them gives prefix 1 and suffix 0.
    size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    size_t n = a.size() - prefix - suffix, m = b.size() - prefix - suffix;

    std::vector<TOp> ops(prefix, TOp::Equal);
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= MaxTableCells) {
        // lcs[i][j]: the longest common subsequence of the middle parts from i and from j on.
        std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
        // Filled backwards, since a cell needs those below and to the right of it; the extra last
        // row and column stay 0.
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                at(i, j) = a[prefix + i] == b[prefix + j] ? at(i + 1, j + 1) + 1
                                                          : std::max(at(i + 1, j), at(i, j + 1));
        size_t i = 0, j = 0;
        while (i < n && j < m) {
            if (a[prefix + i] == b[prefix + j]) {
                ops.push_back(TOp::Equal);
                ++i, ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                // On a tie the old line goes first, so a replaced line shows as '-' and then '+'.
                ops.push_back(TOp::Delete);
                ++i;
            } else {
                ops.push_back(TOp::Insert);
                ++j;
            }
        }
        // At most one side still has lines here.
        ops.insert(ops.end(), n - i, TOp::Delete);
        ops.insert(ops.end(), m - j, TOp::Insert);
    } else {
        ops.insert(ops.end(), n, TOp::Delete);
        ops.insert(ops.end(), m, TOp::Insert);
    }
    ops.insert(ops.end(), suffix, TOp::Equal);
    return ops;
}

// Takes a 0-based start: 4 with three lines gives "5,3", with one line "5", with none "4,0".
std::string Range(size_t start, size_t count)
{
    // A hunk without lines of one side names the line before it.
    std::string range = std::to_string(count == 0 ? start : start + 1);
    if (count != 1)
        range += "," + std::to_string(count);
    return range;
}

void AppendLine(std::string& out, TOp op, std::string_view line)
{
    out += char(op);
    out += line;
    // The LF comes with the line; where it is missing, one is added so that the marker stands on a
    // line of its own.
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

} // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after,
                        const std::string& oldLabel, const std::string& newLabel)
{
    if (before == after)
        return {};
    std::vector<std::string_view> a = SplitLines(before), b = SplitLines(after);
    std::vector<TOp> ops = EditScript(a, b);

    std::string out = "--- " + oldLabel + "\n+++ " + newLabel + "\n";
    size_t k = 0;
    size_t lineA = 0, lineB = 0; // lines of a and b before ops[k]
    while (k < ops.size()) {
        if (ops[k] == TOp::Equal) {
            ++k, ++lineA, ++lineB;
            continue;
        }
        // A hunk: context before, then changes until more than two contexts of equal lines follow.
        size_t lead = std::min(Context, std::min(lineA, lineB));
        size_t first = k - lead;
        size_t last = k; // one past the last change
        for (size_t e = k; e < ops.size(); ++e) {
            if (ops[e] != TOp::Equal) {
                last = e + 1;
            } else if (e - last >= 2 * Context) {
                // Six equal lines between two changes keep them in one hunk, as their contexts
                // would touch; a seventh ends it.
                break;
            }
        }
        size_t end = std::min(ops.size(), last + Context);
        size_t startA = lineA - lead, startB = lineB - lead;
        size_t countA = 0, countB = 0;
        for (size_t e = first; e < end; ++e) {
            // Equal lines count on both sides, a deleted line only on the old one and an inserted
            // line only on the new one.
            countA += ops[e] != TOp::Insert;
            countB += ops[e] != TOp::Delete;
        }
        out += "@@ -" + Range(startA, countA) + " +" + Range(startB, countB) + " @@\n";
        size_t ia = startA, ib = startB;
        for (size_t e = first; e < end; ++e) {
            switch (ops[e]) {
            case TOp::Equal:
                AppendLine(out, TOp::Equal, a[ia++]);
                ++ib;
                break;
            case TOp::Delete: AppendLine(out, TOp::Delete, a[ia++]); break;
            case TOp::Insert: AppendLine(out, TOp::Insert, b[ib++]); break;
            }
        }
        // The next change lies at least seven equal lines past the last one and three of them are
        // printed here, so its own context cannot repeat them.
        lineA = ia, lineB = ib, k = end;
    }
    return out;
}

std::vector<TChangedSpan> ChangedSpans(std::string_view before, std::string_view after)
{
    std::vector<TChangedSpan> spans;
    if (before == after)
        return spans;
    const std::vector<std::string_view> a = SplitLines(before), b = SplitLines(after);
    const std::vector<TOp> ops = EditScript(a, b);
    size_t ia = 0, ib = 0, atA = 0, atB = 0; // lines and bytes before ops[k]
    for (size_t k = 0; k < ops.size();) {
        if (ops[k] == TOp::Equal) {
            atA += a[ia++].size();
            atB += b[ib++].size();
            ++k;
            continue;
        }
        size_t lengthA = 0, lengthB = 0;
        for (; k < ops.size() && ops[k] != TOp::Equal; ++k) {
            // Deletes and inserts of one run add up to a single replacement, whatever their order.
            if (ops[k] == TOp::Delete)
                lengthA += a[ia++].size();
            else
                lengthB += b[ib++].size();
        }
        const std::string_view oldBytes = before.substr(atA, lengthA);
        const std::string_view newBytes = after.substr(atB, lengthB);
        size_t prefix = 0;
        while (prefix < lengthA && prefix < lengthB && oldBytes[prefix] == newBytes[prefix])
            ++prefix;
        // Kept off the bytes of the prefix: "aa" becoming "aaa" gives prefix 2, suffix 0 and one
        // byte inserted at 2.
        size_t suffix = 0;
        while (suffix < lengthA - prefix && suffix < lengthB - prefix &&
               oldBytes[lengthA - 1 - suffix] == newBytes[lengthB - 1 - suffix])
            ++suffix;
        spans.push_back(
            {atA + prefix, lengthA - prefix - suffix, atB + prefix, lengthB - prefix - suffix});
        // Moves by the whole run, not by the narrowed span, because atA and atB stand where lines
        // begin.
        atA += lengthA;
        atB += lengthB;
    }
    return spans;
}

} // namespace tessaly

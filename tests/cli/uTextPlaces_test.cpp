// Places in a text that uses clauses were added to, taken back to the text as it was.
#include "cli/uTextPlaces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row maps a place in an edited text back to the unedited unit. Lines and columns count from
// 1, and column 0 means that no column is known.
TEST(PlaceMap, PlacesInAnEditedTextGoBackToTheFirst)
{
    const std::string unit = "unit U;\n"
                             "interface\n"
                             "type T = TStrings;\n"
                             "implementation\n"
                             "uses Classes;\n"
                             "begin\n"
                             "  X := Y;\n"
                             "end.\n";
    // Classes moved up from the implementation part: two edits far apart.
    const std::string moved = "unit U;\n"
                              "interface\n"
                              "\n"
                              "uses\n"
                              "  Classes;\n"
                              "type T = TStrings;\n"
                              "implementation\n"
                              "begin\n"
                              "  X := Y;\n"
                              "end.\n";
    const std::string appended = "unit U;\n"
                                 "interface\n"
                                 "type T = TStrings;\n"
                                 "implementation\n"
                                 "uses Classes, SysUtils;\n"
                                 "begin\n"
                                 "  X := Y;\n"
                                 "end.\n";
    // Edited is a reference to one of the strings above, which outlive the rows.
    struct TRow {
        const char* Name;
        const std::string& Edited;
        tessaly::TTextPlace In, Expected;
    } rows[] = {
        {"a line below a new clause", moved, {6, 10}, {3, 10}},
        {"a line between the two edits of a move", moved, {7, 1}, {4, 1}},
        {"a line below both edits", moved, {9, 8}, {7, 8}},
        {"a place in the new clause: where it was put", moved, {5, 3}, {3, 1}},
        {"a column past the end of its line keeps its distance", moved, {9, 20}, {7, 20}},
        {"no column stays none", moved, {8, 0}, {6, 0}},
        {"a line past the end is the last", moved, {40, 1}, {8, 1}},
        {"a place on a line that grew, before the new name", appended, {5, 6}, {5, 6}},
        {"a place on a line that grew, after the new name", appended, {5, 23}, {5, 13}},
        {"a place in the new name: where it was put", appended, {5, 17}, {5, 13}},
        {"a text not edited", unit, {7, 3}, {7, 3}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // The edited text comes first and the original second: the map runs from the first to the
        // second.
        const tessaly::TTextPlace got = tessaly::TPlaceMap(row.Edited, unit).Map(row.In);
        EXPECT_EQ(got.Line, row.Expected.Line);
        EXPECT_EQ(got.Column, row.Expected.Column);
    }
}

} // namespace

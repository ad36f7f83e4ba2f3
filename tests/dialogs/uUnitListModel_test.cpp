// The finder's list model refilled as the filter refills it: the view learns of rows that went or
// came at the end and of the kept rows whose text changed, and of nothing else; never a reset.
#include "dialogs/uUnitListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lokset::TUnitListModel;

namespace {

// Replaces the model's whole content inside one update. Clear comes after BeginUpdate, so the old
// rows stay visible until EndUpdate, where the old and new lists can be compared. An empty list
// leaves the model with no rows.
void Refill(TUnitListModel& model, const std::vector<std::string>& items)
{
    model.BeginUpdate();
    model.Clear();
    for (const std::string& item : items)
        model.Add(item);
    model.EndUpdate();
}

// Reads the rows through the model's public item interface, so the result is what a view would
// display, in row order.
std::vector<std::string> Shown(const TUnitListModel& model)
{
    std::vector<std::string> items;
    for (int i = 0; i < model.rowCount(); ++i)
        items.push_back(model.data(model.index(i), Qt::DisplayRole).toString().toStdString());
    return items;
}

// Rows long enough that the lists' text spans several of the blocks they are compared in.
std::vector<std::string> ManyNames(int count, const std::string& tail)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("Unit" + std::to_string(i) + "WithAQuiteLongNameIndeed" + tail);
    return names;
}

} // namespace

TEST(UnitListModel, RefillsTellTheViewOnlyWhatChanged)
{
    const std::vector<std::string> many = ManyNames(500, ".pas");
    std::vector<std::string> lastChanged = many;
    // One byte more at the very end: all text before it stays equal, so only row 499 is expected
    // to be reported.
    lastChanged.back() += "x";
    std::vector<std::string> middleChanged = many;
    // The replacement is shorter than the 35-character name it displaces. The expected range runs
    // from row 300 to the last kept row, 499, though the rows after 300 keep their text.
    middleChanged[300] = "Other.pas";
    struct TCase {
        const char* What;
        std::vector<std::string> Before, After;
        // Rows are compared by position, so the counts are the difference in length: 500 names
        // refilled with 2 give 498 removed, with rows 0 and 1 reported as changed.
        int Removed, Inserted;      // rows, at the end
        int ChangedFrom, ChangedTo; // -1: no dataChanged
    } cases[] = {
        {"the same items", many, many, 0, 0, -1, -1},
        {"fewer, the kept ones the same", many, {many.begin(), many.begin() + 10}, 490, 0, -1, -1},
        {"more, the kept ones the same", {many.begin(), many.begin() + 10}, many, 0, 490, -1, -1},
        {"the last kept row longer", many, lastChanged, 0, 0, 499, 499},
        {"one row in the middle", many, middleChanged, 0, 0, 300, 499},
        {"fewer and all different", many, {"A.pas", "B.pas"}, 498, 0, 0, 1},
        {"all gone", many, {}, 500, 0, -1, -1},
        {"from none", {}, {"A.pas"}, 0, 1, -1, -1},
        {"a row split in two, same bytes", {"ab", "c"}, {"a", "bc"}, 0, 0, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TUnitListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        Refill(model, c.Before);
        // The spies are attached after the first fill, so they count only the signals of the
        // second one.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        Refill(model, c.After);
        EXPECT_EQ(Shown(model), c.After);
        EXPECT_EQ(reset.count(), 0);
        // Asserted rather than expected, because the lines below index the recorded signal.
        // Argument 0 is the parent, 1 the first row and 2 the last, inclusive: going from 500 rows
        // to 10 reports 10 to 499.
        ASSERT_EQ(removed.count(), c.Removed ? 1 : 0);
        if (c.Removed) {
            EXPECT_EQ(removed[0][1].toInt(), int(c.After.size()));
            EXPECT_EQ(removed[0][2].toInt(), int(c.Before.size()) - 1);
        }
        ASSERT_EQ(inserted.count(), c.Inserted ? 1 : 0);
        if (c.Inserted) {
            EXPECT_EQ(inserted[0][1].toInt(), int(c.Before.size()));
            EXPECT_EQ(inserted[0][2].toInt(), int(c.After.size()) - 1);
        }
        // A single signal must cover the whole changed range; its first two arguments are the top
        // and bottom indexes.
        ASSERT_EQ(changed.count(), c.ChangedFrom >= 0 ? 1 : 0);
        if (c.ChangedFrom >= 0) {
            EXPECT_EQ(changed[0][0].toModelIndex().row(), c.ChangedFrom);
            EXPECT_EQ(changed[0][1].toModelIndex().row(), c.ChangedTo);
        }
    }
}

TEST(UnitListModel, AnUpdateWithoutAClearAddsToTheShownItems)
{
    TUnitListModel model;
    Refill(model, {"A.pas", "B.pas"});
    model.BeginUpdate();
    model.Add("C.pas");
    EXPECT_EQ(model.Count(), 2); // the view sees the old items until the update ends
    model.EndUpdate();
    EXPECT_EQ(Shown(model), (std::vector<std::string>{"A.pas", "B.pas", "C.pas"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // An update that adds and clears nothing keeps the three items and reports no change.
    model.BeginUpdate();
    model.EndUpdate();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.Count(), 3);
}

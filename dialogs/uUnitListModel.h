#pragma once
// The items of the finder's list: the names a filter let through, held as one text buffer with
// the start of each item, so that refilling a list of a hundred thousand names costs a copy of
// their bytes and no allocation per name. The view asks only for the rows it shows.
//
// A refill is not a reset: the new items are gathered beside the shown ones, then the view is
// told only that rows went or came at the end and that the rows kept changed, so it keeps its
// layout, its scroll bar and the indexes of the kept rows instead of rebuilding them per key.
// Main thread only.

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lokset {

class TUnitListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int Count() const { return int(FShown.Starts.size()); }
    std::string_view Item(int index) const { return FShown.Item(size_t(index)); }

    /// Starts a refill: views show the old items until EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    /// Empties the list (between BeginUpdate and EndUpdate: the refill).
    void Clear();
    /// Appends an item; between BeginUpdate and EndUpdate.
    void Add(std::string_view item);

    /// The first item, from the top, that begins with `text` ignoring letter case (A-Z), or -1.
    int FindPrefix(std::string_view text) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct TItems {
        std::string Text;
        std::vector<uint32_t> Starts;
        std::string_view Item(size_t index) const;
        void Clear()
        {
            Text.clear();
            Starts.clear();
        }
    };

    // The first of the first `rows` rows whose text differs between the two, or `rows`.
    static int FirstDifference(const TItems& a, const TItems& b, size_t rows);

    TItems FShown;           // what the views show
    TItems FNext;            // the refill under way
    bool FNextWhole = false; // whether FNext holds the whole new list (after a Clear or an Add)
    bool FUpdating = false;
};

} // namespace lokset

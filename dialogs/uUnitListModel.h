#pragma once
// The items of the finder's list: the names a filter let through, held as one text buffer with
// the start of each item, so that refilling a list of a hundred thousand names costs a copy of
// their bytes and no allocation per name. The view asks only for the rows it shows.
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

    int Count() const { return int(FStarts.size()); }
    std::string_view Item(int index) const;

    /// Starts a refill: views show nothing new until EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    /// Appends an item; between BeginUpdate and EndUpdate.
    void Add(std::string_view item);

    /// The first item, from the top, that begins with `text` ignoring letter case (A-Z), or -1.
    int FindPrefix(std::string_view text) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::string FText;
    std::vector<uint32_t> FStarts;
    bool FUpdating = false;
};

} // namespace lokset

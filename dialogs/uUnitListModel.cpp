#include "uUnitListModel.h"

#include "search/uNameMatch.h"

#include <QString>

namespace lokset {

std::string_view TUnitListModel::Item(int index) const
{
    const size_t start = FStarts[size_t(index)];
    const size_t end =
        size_t(index) + 1 < FStarts.size() ? FStarts[size_t(index) + 1] : FText.size();
    return std::string_view(FText).substr(start, end - start);
}

void TUnitListModel::BeginUpdate()
{
    if (!FUpdating)
        beginResetModel();
    FUpdating = true;
}

void TUnitListModel::EndUpdate()
{
    if (FUpdating)
        endResetModel();
    FUpdating = false;
}

void TUnitListModel::Clear()
{
    const bool own = !FUpdating;
    if (own)
        BeginUpdate();
    FText.clear();
    FStarts.clear();
    if (own)
        EndUpdate();
}

void TUnitListModel::Add(std::string_view item)
{
    FStarts.push_back(uint32_t(FText.size()));
    FText.append(item);
}

int TUnitListModel::FindPrefix(std::string_view text) const
{
    return lokset::FindPrefix(
        Count(), [this](int i) { return Item(i); }, text);
}

int TUnitListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TUnitListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count())
        return {};
    const std::string_view item = Item(index.row());
    return QString::fromUtf8(item.data(), qsizetype(item.size()));
}

} // namespace lokset

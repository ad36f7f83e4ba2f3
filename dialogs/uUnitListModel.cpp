#include "uUnitListModel.h"

#include "platform/uSysUtils.h"

#include <QString>

namespace lokset {

namespace {

bool StartsWithIgnoringCase(std::string_view item, std::string_view text)
{
    if (item.size() < text.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (platform::LowerCaseChar(item[i]) != platform::LowerCaseChar(text[i]))
            return false;
    return true;
}

} // namespace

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
    for (int i = 0; i < Count(); ++i)
        if (StartsWithIgnoringCase(Item(i), text))
            return i;
    return -1;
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

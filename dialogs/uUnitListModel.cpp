#include "uUnitListModel.h"

#include "search/uNameMatch.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace lokset {

std::string_view TUnitListModel::TItems::Item(size_t index) const
{
    const size_t start = Starts[index];
    const size_t end = index + 1 < Starts.size() ? Starts[index + 1] : Text.size();
    return std::string_view(Text).substr(start, end - start);
}

int TUnitListModel::FirstDifference(const TItems& a, const TItems& b, size_t rows)
{
    if (rows == 0)
        return 0;
    // The first row whose start differs, and the row of the first byte that differs: before
    // both, the rows are the same, but the last of them may still end elsewhere. Every list
    // starts at 0, so a start that differs is never the first.
    const size_t startsDiffer = size_t(
        std::mismatch(a.Starts.begin(), a.Starts.begin() + std::ptrdiff_t(rows), b.Starts.begin())
            .first -
        a.Starts.begin());
    const size_t common = std::min(a.Text.size(), b.Text.size());
    size_t byte = 0;
    for (size_t block = std::min<size_t>(4096, common);
         block > 0 && std::memcmp(a.Text.data() + byte, b.Text.data() + byte, block) == 0;
         block = std::min<size_t>(4096, common - byte))
        byte += block;
    while (byte < common && a.Text[byte] == b.Text[byte])
        ++byte;
    const size_t bytesDiffer =
        byte == common
            ? rows
            : size_t(std::upper_bound(a.Starts.begin(), a.Starts.begin() + std::ptrdiff_t(rows),
                                      uint32_t(byte)) -
                     a.Starts.begin()) -
                  1;
    // A row ends where the next begins: where a start differs, the row before it changed.
    size_t first = std::min(startsDiffer < rows ? startsDiffer - 1 : rows, bytesDiffer);
    if (first >= rows && a.Item(rows - 1) != b.Item(rows - 1))
        first = rows - 1;
    return int(std::min(first, rows));
}

void TUnitListModel::BeginUpdate()
{
    if (FUpdating)
        return;
    FUpdating = true;
    FNextWhole = false;
}

void TUnitListModel::EndUpdate()
{
    if (!FUpdating)
        return;
    FUpdating = false;
    if (!FNextWhole)
        return; // nothing changed
    const int old = Count();
    const int now = int(FNext.Starts.size());
    const int kept = std::min(old, now);
    const int changed = FirstDifference(FShown, FNext, size_t(kept));
    // First the rows at the end go or come, the kept ones unchanged; then the kept rows whose
    // text changed are reported (often none are, and nothing is repainted).
    if (now < old) {
        beginRemoveRows({}, now, old - 1);
        FShown.Text.resize(FShown.Starts[size_t(now)]);
        FShown.Starts.resize(size_t(now));
        endRemoveRows();
    } else if (now > old) {
        beginInsertRows({}, old, now - 1);
        const uint32_t from = FNext.Starts[size_t(old)];
        for (size_t row = size_t(old); row < size_t(now); ++row)
            FShown.Starts.push_back(uint32_t(FShown.Text.size()) + FNext.Starts[row] - from);
        FShown.Text.append(FNext.Text, from);
        endInsertRows();
    }
    std::swap(FShown, FNext);
    if (changed < kept)
        emit dataChanged(index(changed), index(kept - 1), {Qt::DisplayRole});
    // The old buffers are kept for the next refill, so a refill does not allocate.
    FNext.Clear();
}

void TUnitListModel::Clear()
{
    const bool own = !FUpdating;
    if (own)
        BeginUpdate();
    FNext.Clear();
    FNextWhole = true;
    if (own)
        EndUpdate();
}

void TUnitListModel::Add(std::string_view item)
{
    // Without a Clear, the items are added to those shown.
    if (!FNextWhole) {
        FNext = FShown;
        FNextWhole = true;
    }
    FNext.Starts.push_back(uint32_t(FNext.Text.size()));
    FNext.Text.append(item);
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

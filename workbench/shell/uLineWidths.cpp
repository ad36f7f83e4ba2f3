#include "uLineWidths.h"

#include <QTextBlock>
#include <QTextBlockUserData>

#include <utility>

namespace workbench {

namespace {

// One block's width, counted while its generation is the widths' own; the block deletes it with
// itself, taking the width out.
class TWidthRecord : public QTextBlockUserData {
public:
    explicit TWidthRecord(std::shared_ptr<TLineWidths::TCounts> counts) : FCounts(std::move(counts))
    {
    }
    ~TWidthRecord() override { Drop(); }

    bool Counted() const { return FCounted && FGeneration == FCounts->Generation; }
    void Count(qreal width)
    {
        Drop();
        FCounts->Add(width);
        FWidth = width;
        FGeneration = FCounts->Generation;
        FCounted = true;
    }
    void Drop()
    {
        if (Counted())
            FCounts->Remove(FWidth);
        FCounted = false;
    }

private:
    std::shared_ptr<TLineWidths::TCounts> FCounts;
    qreal FWidth = 0;
    unsigned FGeneration = 0;
    bool FCounted = false;
};

TWidthRecord* RecordOf(const QTextBlock& block)
{
    return dynamic_cast<TWidthRecord*>(block.userData());
}

} // namespace

void TLineWidths::TCounts::Remove(qreal width)
{
    const auto it = Blocks.find(width);
    if (it != Blocks.end() && --it->second == 0)
        Blocks.erase(it);
}

TLineWidths::TLineWidths() : FCounts(std::make_shared<TCounts>()) {}

void TLineWidths::Set(const QTextBlock& block, qreal width)
{
    TWidthRecord* record = RecordOf(block);
    if (!record) {
        record = new TWidthRecord(FCounts);
        QTextBlock(block).setUserData(record); // the block owns it
    }
    record->Count(width);
}

void TLineWidths::Clear()
{
    FCounts->Blocks.clear();
    ++FCounts->Generation;
}

bool TLineWidths::Taken(const QTextBlock& block)
{
    return block.userData() != nullptr;
}

qreal TLineWidths::Widest() const
{
    return FCounts->Blocks.empty() ? 0 : FCounts->Blocks.rbegin()->first;
}

} // namespace workbench

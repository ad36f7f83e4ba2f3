#pragma once
// The widths of a document's laid-out lines, kept in order, so that the widest is known at once
// whichever line changes. Qt's plain text layout keeps only the widest line: when that line gets
// narrower it measures every line of the document again to find the next one, which in a large
// unit costs far more than the keystroke that made it narrower.
//
// Each block's width is kept in its user data, so that a block removed from the document takes
// its width out with it; the blocks' user data is this record's alone. Main thread only.

#include <QtGlobal>

#include <map>
#include <memory>

class QTextBlock;

namespace workbench {

class TLineWidths {
public:
    TLineWidths();

    /// Takes `width` as the width of `block`, in place of the one it had.
    void Set(const QTextBlock& block, qreal width);
    /// Takes every block out.
    void Clear();
    /// True when `block`'s width was ever taken, whether it still counts or went with Clear.
    /// Cheap: asked of every line measured.
    static bool Taken(const QTextBlock& block);
    /// The widest width held; 0 for none.
    qreal Widest() const;

    /// What the blocks' records share with the widths: the number of blocks of each width, and
    /// the generation that Clear ends (a record of an older one counts no more).
    struct TCounts {
        std::map<qreal, int> Blocks;
        unsigned Generation = 0;
        void Add(qreal width) { ++Blocks[width]; }
        void Remove(qreal width);
    };

private:
    // Shared with the records, which outlive the layout when the document dies.
    std::shared_ptr<TCounts> FCounts;
};

} // namespace workbench

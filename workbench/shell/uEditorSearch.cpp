/*
 * Finds and replaces text in an editor page's buffer and moves the cursor to a chosen line, asking
 * for the details in modal dialogs. The request in FLast is shared: Find and Replace fill it from
 * their dialogs, and FindNext repeats it. Single searches go through Step, which selects the match
 * it finds, so the page's selection is both the result of one search and the starting point of the
 * next.
 */
#include "uEditorSearch.h"

#include "uEditorWidget.h"

#include "platform/uDialogs.h"
#include "workbench/core/uEditBuffer.h"

namespace workbench {

namespace {

QString Quoted(const std::string& pattern)
{
    return "'" + BufferToDisplay(pattern) + "'";
}

// Bytes from 0x80 up count as part of a word, so a character encoded in several bytes is never cut
// in the middle. The cast matters because plain char may be signed, and such bytes would then
// compare as negative.
bool IsWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
           (u >= 'A' && u <= 'Z');
}

} // namespace

TEditorSearch::TEditorSearch(QWidget* owner, std::function<void(const QString&)> note)
    : FOwner(owner), FNote(std::move(note))
{
}

// With no selection and the cursor at offset 3 of "foo bar", `from` walks back to 0 and `to` stays
// at 3, which offers "foo". With no word byte on either side, the last pattern is offered.
std::string TEditorSearch::Offered(TEditorWidget* page) const
{
    const TEditBuffer& buffer = *page->Buffer();
    const auto [start, end] = page->SelectedRange();
    if (start != end) {
        const std::string selected = buffer.Substr(start, end - start);
        if (selected.find_first_of("\r\n") == std::string::npos)
            return selected;
        return FLast.Pattern;
    }
    // The word the cursor is in or just after.
    int32_t from = start, to = start;
    while (from > 0 && IsWordByte(buffer.At(from - 1)))
        --from;
    while (to < buffer.Length() && IsWordByte(buffer.At(to)))
        ++to;
    return from < to ? buffer.Substr(from, to - from) : FLast.Pattern;
}

bool TEditorSearch::Step(TEditorWidget* page, bool backward, QString& why)
{
    const std::string& text = page->Buffer()->Text();
    const auto [start, end] = page->SelectedRange();
    bool wrapped = false;
    // Going forward starts at the selection's end, so a repeated search moves past the match it
    // selected before.
    const int32_t found =
        FindText(text, FLast.Pattern, backward ? start : end, FLast.Options, backward, &wrapped);
    if (found < 0) {
        why = "Search string " + Quoted(FLast.Pattern) + " not found";
        return false;
    }
    page->SelectRange(found, found + int32_t(FLast.Pattern.size()));
    if (wrapped)
        FNote(backward ? "Passed the top of the file: went on from the end"
                       : "Passed the end of the file: went on from the top");
    return true;
}

void TEditorSearch::Find(TEditorWidget* page)
{
    if (!page || !page->Buffer())
        return;
    TSearchRequest request = FLast;
    request.Pattern = Offered(page);
    TFrmFindText dialog(request, false, FOwner);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FLast = dialog.Request();
    FindNext(page);
}

void TEditorSearch::FindNext(TEditorWidget* page, bool reverse)
{
    if (!page || !page->Buffer())
        return;
    if (FLast.Pattern.empty()) {
        Find(page);
        return;
    }
    QString why;
    // `reverse` flips the stored direction for this one search: with Backward set, true != true
    // gives a forward search. FLast itself keeps its direction.
    if (!Step(page, FLast.Backward != reverse, why))
        platform::MessageBox(why.toStdString(), "Find Text",
                             platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TEditorSearch::Replace(TEditorWidget* page)
{
    if (!page || !page->Buffer())
        return;
    TSearchRequest request = FLast;
    request.Pattern = Offered(page);
    TFrmFindText dialog(request, true, FOwner);
    TEditBuffer& buffer = *page->Buffer();
    auto take = [&] { FLast = dialog.Request(); };
    auto findNext = [&] {
        QString why;
        dialog.ShowStatus(Step(page, FLast.Backward, why) ? QString() : why);
    };
    dialog.SetSteps(
        [&] {
            take();
            findNext();
        },
        [&] {
            take();
            // The match selected is replaced, as one undo step; then the next one is shown.
            const auto [start, end] = page->SelectedRange();
            // The selection or the pattern may have changed since the last step, so both are
            // compared again. With a pattern of 2 bytes, a selection of 4 is left alone and only
            // the next match is looked for.
            if (start != end && MatchesAt(buffer.Text(), FLast.Pattern, start, FLast.Options) &&
                end - start == int32_t(FLast.Pattern.size())) {
                buffer.Replace(start, end - start, FLast.Replacement);
                page->SyncFromBuffer();
                // The next match is looked for beyond the replacement, never inside it.
                const int32_t at =
                    FLast.Backward ? start : start + int32_t(FLast.Replacement.size());
                page->SelectRange(at, at);
            }
            findNext();
        },
        [&] {
            take();
            const int32_t count =
                ReplaceAll(buffer, FLast.Pattern, FLast.Replacement, FLast.Options);
            page->SyncFromBuffer();
            dialog.ShowStatus(count == 0   ? "Search string " + Quoted(FLast.Pattern) + " not found"
                              : count == 1 ? QString("1 occurrence replaced")
                                           : QString("%1 occurrences replaced").arg(count));
        });
    dialog.exec();
    // Taken however the dialog was closed, unlike in Find, where a cancelled dialog leaves FLast
    // as it was.
    take();
}

void TEditorSearch::GoToLine(TEditorWidget* page)
{
    if (!page || !page->Buffer())
        return;
    TFrmGoToLine dialog(page->CursorPos().Line, page->Buffer()->LineCount(), FOwner);
    if (dialog.exec() == QDialog::Accepted)
        page->GoTo(dialog.Line(), 1);
}

} // namespace workbench

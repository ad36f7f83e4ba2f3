#pragma once
// The editors' Find, Find Next, Replace and Go to Line, for the main window's Edit menu: the
// dialogs, the last search (which F3 repeats), and the steps on the page in front. A match is
// shown selected; a search that passes the end goes on from the top and says so.

#include "uSearchDialogs.h"

#include <QString>

#include <functional>

class QWidget;

namespace workbench {

class TEditorWidget;

class TEditorSearch {
public:
    /// Dialogs open over `owner`; `note` shows a passing remark (the status bar).
    TEditorSearch(QWidget* owner, std::function<void(const QString&)> note);

    /// Asks what to find (the selection or the word at the cursor offered), then finds it.
    void Find(TEditorWidget* page);
    /// The last search again, in its direction, or the other one with `reverse`; without one,
    /// Find.
    void FindNext(TEditorWidget* page, bool reverse = false);
    /// The Replace dialog: Find Next, Replace (the match selected, then the next one found) and
    /// Replace All (one undo step).
    void Replace(TEditorWidget* page);
    /// Asks for a line number and puts the cursor at its start.
    void GoToLine(TEditorWidget* page);

    const TSearchRequest& Last() const { return FLast; }

private:
    /// Finds the next match from the selection and selects it; false (and why, in `why`) when
    /// there is none.
    bool Step(TEditorWidget* page, bool backward, QString& why);
    /// The search's text offered in its dialog.
    std::string Offered(TEditorWidget* page) const;

    QWidget* FOwner;
    std::function<void(const QString&)> FNote;
    TSearchRequest FLast;
};

} // namespace workbench

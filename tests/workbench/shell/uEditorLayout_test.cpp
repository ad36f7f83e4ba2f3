// The editor's document layout against Qt's own: every line laid out in the same place, and the
// document as wide as its widest line whatever edit made which line narrower.
#include "workbench/shell/uEditorLayout.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

using workbench::TEditorLayout;

// A plain text editor at a fixed size, on Qt's own layout or on the editor's.
std::unique_ptr<QPlainTextEdit> Editor(bool ours, QPlainTextEdit::LineWrapMode wrap)
{
    auto edit = std::make_unique<QPlainTextEdit>();
    if (ours) {
        auto* text = new QTextDocument(edit.get());
        text->setDocumentLayout(new TEditorLayout(text));
        edit->setDocument(text);
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    edit->setFont(font);
    edit->setLineWrapMode(wrap);
    edit->resize(240, 200);
    edit->show();
    QApplication::processEvents();
    return edit;
}

// Every block laid out (as measured), each as its rectangle and its lines:
// "rect x,y w*h: line x,y w natural*h [start+length] ...", one block a line.
std::string Geometry(const QPlainTextEdit& edit)
{
    const QTextDocument& text = *edit.document();
    const auto number = [](qreal v) { return QString::number(v, 'f', 2).toStdString(); };
    std::string out;
    for (QTextBlock block = text.firstBlock(); block.isValid(); block = block.next()) {
        const QRectF r = text.documentLayout()->blockBoundingRect(block);
        out += "rect " + number(r.x()) + "," + number(r.y()) + " " + number(r.width()) + "*" +
               number(r.height()) + ":";
        const QTextLayout& layout = *block.layout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            out += " " + number(line.x()) + "," + number(line.y()) + " " + number(line.width()) +
                   " " + number(line.naturalTextWidth()) + "*" + number(line.height()) + " [" +
                   std::to_string(line.textStart()) + "+" + std::to_string(line.textLength()) + "]";
        }
        out += "\n";
    }
    return out + "lines " + std::to_string(text.lineCount());
}

// The width of the widest line of the document, every line laid out: its widest line and the
// margins on both sides.
qreal WidestLaidOut(const QPlainTextEdit& edit)
{
    const QTextDocument& text = *edit.document();
    qreal widest = 0;
    for (QTextBlock block = text.firstBlock(); block.isValid(); block = block.next()) {
        text.documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            widest = std::max(widest, block.layout()->lineAt(i).naturalTextWidth() +
                                          2 * text.documentMargin());
    }
    return widest;
}

QTextCursor AtLineEnd(QPlainTextEdit& edit, int line)
{
    QTextCursor cursor(edit.document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock);
    return cursor;
}

QTextCursor SelectingLine(QPlainTextEdit& edit, int line, bool withItsEnd)
{
    QTextCursor cursor(edit.document()->findBlockByNumber(line));
    cursor.movePosition(withItsEnd ? QTextCursor::NextBlock : QTextCursor::EndOfBlock,
                        QTextCursor::KeepAnchor);
    return cursor;
}

const char* const cText = "procedure Run;\n"
                          "begin\n"
                          "  WriteLn('Order ', Name, ': ', Sum:0:2); // shown to the user\n"
                          "\tSum := Count * 1.5 + 7;\n"
                          "\n"
                          "  WriteLn('Order ', Name, ': ', Sum:0:2); // shown to the user\n"
                          "  Caption := '\xC4pfel und \xFC' + 'berall';\n"
                          "end;";

TEST(EditorLayoutTest, LinesAreLaidOutWhereQtLaysThemOut)
{
    // In the same editor, with Qt's layout and with the editor's, lines wrapped or not, as
    // opened and after edits: each line in the same place, of the same size.
    const struct {
        const char* name;
        QPlainTextEdit::LineWrapMode wrap;
        std::function<void(QPlainTextEdit&)> edit;
    } rows[] = {
        {"opened", QPlainTextEdit::NoWrap, [](QPlainTextEdit&) {}},
        {"opened, wrapped", QPlainTextEdit::WidgetWidth, [](QPlainTextEdit&) {}},
        {"typed at a line's end", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) { AtLineEnd(e, 2).insertText("xyz"); }},
        {"typed into a wrapped line", QPlainTextEdit::WidgetWidth,
         [](QPlainTextEdit& e) { AtLineEnd(e, 5).insertText(" and more words than fit"); }},
        {"a line split", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) { AtLineEnd(e, 1).insertText("\n  Exit;"); }},
        {"wrapped, the view made narrower", QPlainTextEdit::WidgetWidth,
         [](QPlainTextEdit& e) { e.resize(150, 200); }},
        {"the view made wider", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) { e.resize(400, 200); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto qt = Editor(false, row.wrap);
        const auto ours = Editor(true, row.wrap);
        for (QPlainTextEdit* edit : {qt.get(), ours.get()}) {
            edit->setPlainText(QString::fromLatin1(cText));
            QApplication::processEvents();
            row.edit(*edit);
            QApplication::processEvents();
        }
        EXPECT_EQ(Geometry(*ours), Geometry(*qt));
    }
}

TEST(EditorLayoutTest, TheDocumentIsAsWideAsItsWidestLine)
{
    // Each edit on the lines of the text, all of them laid out before and after: the document
    // is as wide as the widest of them is then, however the widest came to change.
    const struct {
        const char* name;
        QPlainTextEdit::LineWrapMode wrap;
        std::function<void(QPlainTextEdit&)> edit;
    } rows[] = {
        {"the widest typed wider", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) { AtLineEnd(e, 2).insertText("abc"); }},
        {"a short line typed wider than all", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) { AtLineEnd(e, 4).insertText(QString(90, 'w')); }},
        {"the widest made narrower, one as wide left", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) { AtLineEnd(e, 5).deletePreviousChar(); }},
        {"both widest made narrower", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) {
             AtLineEnd(e, 5).deletePreviousChar();
             AtLineEnd(e, 2).deletePreviousChar();
         }},
        {"the widest lines taken out", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) {
             SelectingLine(e, 5, true).removeSelectedText();
             SelectingLine(e, 2, true).removeSelectedText();
         }},
        {"the widest lines emptied", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) {
             SelectingLine(e, 5, false).removeSelectedText();
             SelectingLine(e, 2, false).removeSelectedText();
         }},
        {"the widest replaced by two short lines", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) {
             SelectingLine(e, 5, false).insertText("a\nb");
             SelectingLine(e, 2, false).insertText("c\nd");
         }},
        {"all lines made narrower, then undone", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) {
             QTextCursor all(e.document());
             all.select(QTextCursor::Document);
             all.insertText("x\ny");
             e.document()->undo();
         }},
        {"a narrower text put in", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) { e.setPlainText("short\nlines"); }},
        {"the font made larger", QPlainTextEdit::NoWrap,
         [](QPlainTextEdit& e) {
             QFont font = e.font();
             font.setPointSize(14);
             e.setFont(font);
         }},
        {"wrapped at a narrower view", QPlainTextEdit::WidgetWidth,
         [](QPlainTextEdit& e) { e.resize(150, 200); }},
        {"wrapped at a wider view", QPlainTextEdit::WidgetWidth,
         [](QPlainTextEdit& e) { e.resize(600, 200); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto edit = Editor(true, row.wrap);
        edit->setPlainText(QString::fromLatin1(cText));
        WidestLaidOut(*edit);
        row.edit(*edit);
        QApplication::processEvents();
        const qreal widest = WidestLaidOut(*edit);
        EXPECT_GT(widest, 0);
        EXPECT_EQ(edit->document()->documentLayout()->documentSize().width(), widest);
    }
}

TEST(EditorLayoutTest, WrappedLinesLeaveNothingToScrollSidewaysAfterTheViewNarrows)
{
    // Lines laid out wrapped at a wide view, most of them out of view when it narrows: what
    // they measured before no longer counts, and the lines in view fit it, as in Qt.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QString::fromLatin1(cText).section('\n', 2, 2) + "\n";
    for (bool ours : {false, true}) {
        SCOPED_TRACE(ours ? "the editor's layout" : "Qt's layout");
        const auto edit = Editor(ours, QPlainTextEdit::WidgetWidth);
        edit->resize(900, 200);
        edit->setPlainText(text);
        WidestLaidOut(*edit);
        QApplication::processEvents();
        edit->resize(150, 200);
        QApplication::processEvents();
        EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(edit->document()->documentLayout()->documentSize().width(),
                  edit->viewport()->width());
    }
}

} // namespace

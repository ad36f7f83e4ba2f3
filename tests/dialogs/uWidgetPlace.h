#pragma once
// A widget's place as the dialog tests compare it: one line of name and geometry, so a whole
// form's layout reads as a short block of text.

#include <QRect>
#include <QVariant>
#include <QWidget>

#include <string>

/// "name x,y,width,height".
inline std::string WidgetPlace(const QWidget* w)
{
    const QRect r = w->geometry();
    return w->objectName().toStdString() + " " + std::to_string(r.x()) + "," +
           std::to_string(r.y()) + "," + std::to_string(r.width()) + "," +
           std::to_string(r.height());
}

/// The place as a line.
inline std::string PlaceLine(const QWidget* w)
{
    return WidgetPlace(w) + "\n";
}

/// The place and the widget's text quoted after it, as a line: "name x,y,w,h 'text'".
inline std::string PlaceAndTextLine(const QWidget* w)
{
    return WidgetPlace(w) + " '" + w->property("text").toString().toStdString() + "'\n";
}

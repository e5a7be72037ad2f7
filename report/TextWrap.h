#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// One line of wrapped text: a slice of the source string, trailing blanks left out.
struct STextLine
{
    qsizetype nStart = 0;
    qsizetype nLength = 0;
    qreal fWidth = 0; // as measured piece by piece
};

// Width of a piece of text in the font being wrapped for, in logical units.
using FMeasureText = std::function<qreal(QStringView)>;

// Breaks text into lines no wider than nWidth, the way a multi-line edit control wraps:
// at line breaks ("\r\n", "\n", "\r"), then between words, between characters where the
// script allows it (Japanese without spaces), and inside a word that is wider than the
// line on its own. Every line holds at least one character, so wrapping always ends.
// Blanks at a break stay with the line they end and are not counted in its width.
// Empty text gives no lines.
//
// A width of zero or less cannot hold any character; each paragraph then stays one
// unbroken line, so a rectangle without width costs one line per paragraph and shows
// nothing, rather than one line per character.
//
// Both measuring and drawing call this, so the lines drawn are the lines counted.
QList<STextLine> WrapText(QStringView strText, int nWidth, const FMeasureText& fnMeasure);

// The text as a single line: line breaks become blanks.
QString SingleLineText(const QString& strText);

/*
 * Splits text into lines that fit a width and, separately, flattens text to one line. WrapText
 * cuts the text at its line breaks and passes each paragraph to WrapParagraph, which appends to
 * one shared list. A paragraph that fits is appended whole; otherwise its segments are added up
 * until the next would overflow. Positions are offsets into the whole text, not into the
 * paragraph.
 */
#include "TextWrap.h"

#include <QTextBoundaryFinder>

namespace
{
bool IsBlank(QChar ch)
{
    return ch == u' ' || ch == u'\t' || ch == QChar(0x3000);
}

// Stops at nStart, so a slice of nothing but blanks comes out empty, not negative.
qsizetype TrimmedEnd(QStringView strText, qsizetype nStart, qsizetype nEnd)
{
    while (nEnd > nStart && IsBlank(strText[nEnd - 1]))
        --nEnd;
    return nEnd;
}

// Appends the lines of one paragraph (no line breaks inside) that starts at nBase.
void WrapParagraph(QStringView strText, qsizetype nBase, qsizetype nEnd, int nWidth,
                   const FMeasureText& fnMeasure, QList<STextLine>& arrLines)
{
    const QStringView strPara = strText.sliced(nBase, nEnd - nBase);
    // An empty paragraph still appends a line of length 0, so blank lines in the text are kept.
    if (nWidth <= 0 || strPara.isEmpty())
    {
        const qsizetype nLength = TrimmedEnd(strText, nBase, nEnd) - nBase;
        arrLines.append({nBase, nLength, nLength ? fnMeasure(strText.sliced(nBase, nLength)) : 0});
        return;
    }

    // Most paragraphs fit on one line: no need to look for places to break them.
    const qsizetype nTrimmed = TrimmedEnd(strText, nBase, nEnd) - nBase;
    const qreal fWhole = fnMeasure(strText.sliced(nBase, nTrimmed));
    if (fWhole <= nWidth)
    {
        arrLines.append({nBase, nTrimmed, fWhole});
        return;
    }

    qsizetype nLineStart = nBase; // start of the line being filled
    qreal fLineWidth = 0;         // its width, blanks after its last segment included
    qreal fTrailing = 0;          // the width of those blanks
    bool bLineHasText = false;
    // Trims the recorded slice but starts the next line at the untrimmed nLineEnd, so blanks at a
    // break never open a line.
    auto emitLine = [&](qsizetype nLineEnd)
    {
        arrLines.append(
            {nLineStart, TrimmedEnd(strText, nLineStart, nLineEnd) - nLineStart, fLineWidth - fTrailing});
        nLineStart = nLineEnd;
        fLineWidth = 0;
        fTrailing = 0;
        bLineHasText = false;
    };

    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, strPara);
    qsizetype nSegStart = 0;
    while (nSegStart < strPara.size())
    {
        qsizetype nSegEnd = finder.toNextBoundary();
        // The finder returns -1 when no boundary is left; taking the rest of the paragraph then
        // keeps the loop moving forward.
        if (nSegEnd <= nSegStart || nSegEnd > strPara.size())
            nSegEnd = strPara.size();
        const qsizetype nAbsStart = nBase + nSegStart;
        const qsizetype nAbsEnd = nBase + nSegEnd;
        const qsizetype nAbsTrim = TrimmedEnd(strText, nAbsStart, nAbsEnd);
        const qreal fTrim = fnMeasure(strText.sliced(nAbsStart, nAbsTrim - nAbsStart));
        const qreal fFull =
            nAbsTrim == nAbsEnd ? fTrim : fnMeasure(strText.sliced(nAbsStart, nAbsEnd - nAbsStart));

        // Only the trimmed width has to fit. With nWidth 100 and 60 used, a word of 40 with a
        // blank of 5 stays: fLineWidth becomes 105, fTrailing 5, and the line is recorded as 100
        // wide.
        if (bLineHasText && fLineWidth + fTrim > nWidth)
            emitLine(nAbsStart);

        // A line that held text was emitted just above, so the chunks start on an empty line at
        // nAbsStart.
        if (fTrim > nWidth)
        {
            // A word wider than the line: break it between characters (grapheme clusters).
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme,
                                          strText.sliced(nAbsStart, nAbsTrim - nAbsStart));
            qsizetype nPos = 0;
            qreal fChunk = 0;
            while (nPos < nAbsTrim - nAbsStart)
            {
                qsizetype nNext = graphemes.toNextBoundary();
                if (nNext <= nPos)
                    nNext = nAbsTrim - nAbsStart;
                const qreal fChar = fnMeasure(strText.sliced(nAbsStart + nPos, nNext - nPos));
                // Testing bLineHasText gives a cluster wider than nWidth a line of its own instead
                // of emitting an empty line before it.
                if (bLineHasText && fChunk + fChar > nWidth)
                {
                    fLineWidth = fChunk;
                    emitLine(nAbsStart + nPos);
                    fChunk = 0;
                }
                fChunk += fChar;
                bLineHasText = true;
                nPos = nNext;
            }
            // The last chunk stays open, so the next segment can still join its line.
            fLineWidth = fChunk + (fFull - fTrim);
        }
        else
        {
            fLineWidth += fFull;
            bLineHasText = true;
        }
        fTrailing = fFull - fTrim;
        nSegStart = nSegEnd;
    }
    if (bLineHasText || nLineStart < nEnd)
        emitLine(nEnd);
}
} // namespace

QList<STextLine> WrapText(QStringView strText, int nWidth, const FMeasureText& fnMeasure)
{
    QList<STextLine> arrLines;
    qsizetype nPara = 0;
    const qsizetype nSize = strText.size();
    if (nSize == 0)
        return arrLines;
    // Running up to nSize itself closes the last paragraph: "a\n" gives a line for "a" and then an
    // empty one.
    for (qsizetype i = 0; i <= nSize; ++i)
    {
        if (i < nSize && strText[i] != u'\n' && strText[i] != u'\r')
            continue;
        WrapParagraph(strText, nPara, i, nWidth, fnMeasure, arrLines);
        if (i < nSize && strText[i] == u'\r' && i + 1 < nSize && strText[i + 1] == u'\n')
            ++i;
        nPara = i + 1;
    }
    return arrLines;
}

QString SingleLineText(const QString& strText)
{
    if (!strText.contains(u'\n') && !strText.contains(u'\r'))
        return strText;
    QString str = strText;
    // The pair must go first, or "\r\n" would become two blanks.
    str.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    str.replace(u'\n', u' ');
    str.replace(u'\r', u' ');
    return str;
}

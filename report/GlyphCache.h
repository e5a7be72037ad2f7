#pragma once

#include "DrawSurface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QStringView>

#include <vector>

// The QFont a report font is drawn with: the face by name, the height as a pixel size in
// the units it is drawn in (a point size would be resolved at the device's resolution and
// scaled by the mapping again), outlines without hinting so that widths scale linearly.
QFont MakeQFont(const SReportFont& font);

// A report font as painters draw it. Most report text (Japanese, Latin, digits) needs no
// shaping: each character is one glyph of the font with its own advance. Such text is
// measured and drawn from per-character tables as glyph runs, so its measured width is
// exactly its drawn width and nothing is shaped twice. Other text (combining marks,
// complex scripts, characters the face lacks) goes through Qt's shaping and font
// fallback, with its widths kept by text.
//
// There is one cache per font, shared by every surface: a preview makes a surface for
// each page it draws, and each would otherwise find every glyph again. The caches belong
// to the thread that uses them, as Qt's font engines do: a surface on another thread gets
// caches of its own, so none is shared between threads and none needs a lock. They go
// with the application object (fonts cannot outlive it) or with their thread.
class CGlyphCache
{
public:
    // The cache of the font on this thread, made on first use.
    static CGlyphCache& For(const SReportFont& font);

    CGlyphCache(const CGlyphCache&) = delete;
    CGlyphCache& operator=(const CGlyphCache&) = delete;
    ~CGlyphCache();

    const QFont& Font() const { return m_font; }
    const QRawFont& RawFont() const { return m_fontRaw; }
    // Baseline below a line's top, and the line's height: the font's ascent and descent,
    // each rounded as a device would.
    qreal Ascent() const { return m_fAscent; }
    int LineHeight() const { return m_nLineHeight; }

    // True with the glyphs and the width of the text when it needs no shaping.
    bool SimpleGlyphs(QStringView str, QList<quint32>* pGlyphs, qreal* pfWidth);
    // The advance of a character that SimpleGlyphs took.
    float Advance(char16_t ch) const { return m_arrAdvance[ch]; }
    qreal Width(QStringView str);

private:
    explicit CGlyphCache(const SReportFont& font);

    QFont m_font;
    QFontMetricsF m_metrics;
    QRawFont m_fontRaw;
    qreal m_fAscent = 0;
    int m_nLineHeight = 0;
    std::vector<float> m_arrAdvance;  // per UTF-16 unit; < 0: not known yet, or shaped
    std::vector<quint32> m_arrGlyph;  // per UTF-16 unit
    QHash<QString, qreal> m_mapWidth; // shaped widths of short texts
};

#include "GlyphCache.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QThreadStorage>
#include <QtMath>

#include <algorithm>
#include <memory>

QFont MakeQFont(const SReportFont& font)
{
    QFont qfont(font.strFace);
    if (font.nHeight > 0)
        qfont.setPixelSize(font.nHeight);
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.nWeight, 1, 1000)));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setKerning(false); // widths of pieces add up to the width of the whole
    return qfont;
}

namespace
{
// Characters that never need shaping when the face has a glyph for them.
bool IsPlainCharacter(char16_t ch)
{
    if (ch < 0x20 || (ch >= 0x7f && ch < 0xa0))
        return false; // controls
    if ((ch >= 0x0300 && ch < 0x0370) || (ch >= 0x0483 && ch < 0x048a) || (ch >= 0x0590 && ch < 0x1e00))
        return false; // combining marks, right-to-left, Indic, South-East Asian scripts, jamo
    if ((ch >= 0x200b && ch < 0x2010) || (ch >= 0x2028 && ch < 0x202f) || (ch >= 0x2060 && ch < 0x2070) ||
        (ch >= 0x20d0 && ch < 0x2100))
        return false; // zero-width and directional controls, combining marks for symbols
    if ((ch >= 0x302a && ch < 0x3030) || ch == 0x3099 || ch == 0x309a)
        return false; // combining kana marks
    if (ch >= 0xd800 && ch < 0xe000)
        return false; // surrogates
    if ((ch >= 0xfb1d && ch < 0xfe30) || (ch >= 0xfe70 && ch < 0xff00) || ch >= 0xfff0)
        return false; // presentation forms, variation selectors, specials
    return true;
}

// A font as it is resolved: the faces standing in for a missing one are part of it, so
// that a substitution made later is not hidden behind a cache made before it.
struct SCacheEntry
{
    SReportFont font;
    QStringList arrSubstitutes;
    std::unique_ptr<CGlyphCache> pCache;
};

std::vector<SCacheEntry>& ThreadCaches()
{
    // Qt's per-thread storage, not a thread_local object: MinGW's run-time may end a
    // thread's thread_local objects after it freed their storage, and a thread that had
    // drawn crashed as it ended.
    static QThreadStorage<std::vector<SCacheEntry>> s_caches;
    return s_caches.localData();
}

void ReleaseThreadCaches()
{
    ThreadCaches().clear();
}
} // namespace

CGlyphCache& CGlyphCache::For(const SReportFont& font)
{
    std::vector<SCacheEntry>& arrCaches = ThreadCaches();
    const QStringList arrSubstitutes = QFont::substitutes(font.strFace);
    for (const SCacheEntry& entry : arrCaches)
    {
        if (entry.font.nHeight == font.nHeight && entry.font.nWeight == font.nWeight &&
            entry.font.strFace == font.strFace && entry.arrSubstitutes == arrSubstitutes)
            return *entry.pCache;
    }
    // The application's own thread lets its caches go with the application object, whose
    // font database they depend on; another thread's go when the thread ends.
    const QCoreApplication* pApp = QCoreApplication::instance();
    if (arrCaches.empty() && pApp && pApp->thread() == QThread::currentThread())
        qAddPostRoutine(ReleaseThreadCaches);
    arrCaches.push_back({font, arrSubstitutes, std::unique_ptr<CGlyphCache>(new CGlyphCache(font))});
    return *arrCaches.back().pCache;
}

CGlyphCache::CGlyphCache(const SReportFont& font)
    : m_font(MakeQFont(font)), m_metrics(m_font), m_fontRaw(QRawFont::fromFont(m_font))
{
    m_fAscent = qRound(m_metrics.ascent());
    m_nLineHeight = qRound(m_metrics.ascent()) + qRound(m_metrics.descent());
}

CGlyphCache::~CGlyphCache() = default;

bool CGlyphCache::SimpleGlyphs(QStringView str, QList<quint32>* pGlyphs, qreal* pfWidth)
{
    if (m_arrAdvance.empty())
    {
        m_arrAdvance.assign(0x10000, -1.0f);
        m_arrGlyph.assign(0x10000, 0);
    }
    qreal fWidth = 0;
    if (pGlyphs)
        pGlyphs->resize(str.size());
    for (qsizetype i = 0; i < str.size(); ++i)
    {
        const char16_t ch = str[i].unicode();
        float fAdvance = m_arrAdvance[ch];
        if (fAdvance == -1.0f)
        {
            fAdvance = -2.0f; // shaped from now on
            if (IsPlainCharacter(ch) && m_fontRaw.isValid())
            {
                const QList<quint32> arrIndex = m_fontRaw.glyphIndexesForString(QString(QChar(ch)));
                if (arrIndex.size() == 1 && arrIndex[0] != 0)
                {
                    const QList<QPointF> arrAdv = m_fontRaw.advancesForGlyphIndexes(arrIndex);
                    m_arrGlyph[ch] = arrIndex[0];
                    fAdvance = arrAdv.isEmpty() ? 0.0f : static_cast<float>(arrAdv[0].x());
                }
            }
            m_arrAdvance[ch] = fAdvance;
        }
        if (fAdvance < 0)
            return false;
        if (pGlyphs)
            (*pGlyphs)[i] = m_arrGlyph[ch];
        fWidth += fAdvance;
    }
    *pfWidth = fWidth;
    return true;
}

qreal CGlyphCache::Width(QStringView str)
{
    qreal fWidth = 0;
    if (SimpleGlyphs(str, nullptr, &fWidth))
        return fWidth;
    constexpr qsizetype kLongest = 64;    // longer texts are rarely measured twice
    constexpr qsizetype kEntries = 20000; // keeps the cache small on any report
    if (str.size() > kLongest)
        return m_metrics.horizontalAdvance(str.toString());
    const QString strKey = str.toString();
    auto it = m_mapWidth.constFind(strKey);
    if (it != m_mapWidth.constEnd())
        return it.value();
    if (m_mapWidth.size() >= kEntries)
        m_mapWidth.clear();
    fWidth = m_metrics.horizontalAdvance(strKey);
    m_mapWidth.insert(strKey, fWidth);
    return fWidth;
}

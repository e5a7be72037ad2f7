#pragma once

#include "DrawSurface.h"
#include "PageMetrics.h"
#include "ReportFonts.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <vector>

class CComparison;
class CXmlDocDtc;

// One job's layout of a report: the page metrics of the job's device, the fonts, the texts
// its passes measured, and the rows and page starts of its results table. Every pass of a job lays the
// report out whole in the same way, so what a pass measures is kept and later passes are
// integer work; the page starts found by the counting pass let a drawing pass begin at its
// own page.
//
// The job's print information holds it from the counting pass on, with the job's input, so
// jobs of the same report (a preview's pages, a PDF, a print) each draw with their own
// layout and never disturb one another.
class CReportLayout
{
public:
    // One row of the results table in the order the table is laid out: a fault-code row
    // (nDtc >= 0) or a none row (nDtc < 0), and its height.
    struct SResultRow
    {
        int nSystem = 0;
        int nDiagnosis = 0;
        int nDtc = -1;
        int nHeight = 0;
    };
    struct SResultsLayout
    {
        bool bValid = false;
        const CXmlDocDtc* pDoc = nullptr;
        const CComparison* pComparison = nullptr;
        SRect rectArea;
        QSize sizeTextChar;
        int nPadX = 0;
        int nPadY = 0;
        int nSystemWidth = 0; // S
        int nCodeWidth = 0;   // C
        int nStatusWidth = 0; // the comparison's status column; 0 in the report
        // The system and code columns gave way to the description: their texts wrap, and
        // a system's first row on a page is at least as high as its wrapped name.
        bool bGiveWay = false;
        std::vector<int> arrNameHeight; // per system, only when bGiveWay
        std::vector<SResultRow> arrRow;
        std::vector<int> arrPageFirstRow; // [k] = first row of page k + 2
        int nPageCount = 0;               // once a pass has laid the whole table out
    };

    CReportLayout(const SPageMetrics& metrics, const SReportFonts& fonts) : m_metrics(metrics), m_fonts(fonts)
    {
    }

    // DrawText through the job's measurement cache, with pFont selected for it; only for
    // measuring formats.
    SRect MeasureText(CDrawSurface* pDC, const SReportFont* pFont, const QString& strText, const SRect& rect,
                      unsigned nFormat);

    // The company's logo as drawn, decoded once for the job, so that a PDF that draws it on
    // every page embeds it once; null without one.
    const QImage& LogoImage(const QByteArray& png);

    // The metrics and fonts the job was set up with.
    SPageMetrics m_metrics;
    SReportFonts m_fonts;
    SResultsLayout m_results;

private:
    struct SMeasureKey
    {
        const SReportFont* pFont = nullptr;
        QString strText;
        int nWidth = 0;
        unsigned nFormat = 0;
        friend bool operator==(const SMeasureKey&, const SMeasureKey&) = default;
        friend size_t qHash(const SMeasureKey& key, size_t nSeed = 0)
        {
            return qHashMulti(nSeed, key.pFont, key.strText, key.nWidth, key.nFormat);
        }
    };
    QHash<SMeasureKey, SRect> m_mapMeasured;
    QByteArray m_arrLogoDecoded; // the PNG that m_imgLogo was decoded from
    QImage m_imgLogo;
};

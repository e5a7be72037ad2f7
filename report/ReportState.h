#pragma once

#include "Comparison.h"
#include "DrawSurface.h"
#include "PrintInfo.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <QHash>

#include <memory>
#include <vector>

// What the report is made of and laid out with: the vehicle texts typed in the main
// dialog, the loaded documents, the page metrics and the report fonts. The main dialog
// builds on this class; the command-line tool, tests and benchmarks use it directly, so
// every one of them runs the same renderer.
class CReportState
{
public:
    CReportState();
    virtual ~CReportState();
    CReportState(const CReportState&) = delete;
    CReportState& operator=(const CReportState&) = delete;

    // Vehicle block texts.
    QString m_strCustomerName;
    QString m_strChassisNumber;
    QString m_strDiagFile;
    QString m_strVehicleModel;
    QString m_strRegistrationNumber;
    QString m_strVehicleMaker;
    QString m_strVehicleName;

    // Page metrics, computed by SetupPageMetrics at the start of each job.
    int m_nPrinterDpiX = 0;
    int m_nPrinterDpiY = 0;
    int m_nScreenDpiX = 0;
    int m_nScreenDpiY = 0;
    QSize m_sizeWindowExt{0, 0};
    QSize m_sizeViewportExt{0, 0};
    QPoint m_ptViewportOrg{0, 0};
    SRect m_rectPage;
    int m_nPadX = 0;
    int m_nPadY = 0;
    int m_nIndent = 0;
    int m_nGap = 0;

    // Report fonts, created by CreateReportFonts.
    SReportFont m_fontTitle;
    SReportFont m_fontHeading;
    SReportFont m_fontText;
    SReportFont m_fontTextBold;
    QSize m_sizeTitleChar{0, 0};
    QSize m_sizeHeadingChar{0, 0};
    QSize m_sizeTextChar{0, 0};
    QSize m_sizeBoldChar{0, 0};

    // Documents.
    std::unique_ptr<CXmlDocDtc> m_pDiagDoc;
    CXmlDocCompanyInfo m_docCompanyInfo;
    QString m_strCompanyInfoFile;

    // When set, the pages show this before/after comparison in place of the diagnosis
    // results: its title, date cell, summary and table, in the same page frame and with
    // the same pagination. Every job (PDF, print, preview) runs it unchanged.
    std::unique_ptr<CComparison> m_pComparison;

    int m_nOrientation = 0;

    // The four report fonts, requested by face name with heights in logical units.
    void CreateReportFonts();

    // Display pixels per inch that the logical unit is based on. The dialog asks its
    // screen; elsewhere it is what SetDisplayDpi set (96 by default).
    virtual QSize QueryDisplayDpi() const;
    void SetDisplayDpi(QSize size) { m_sizeDisplayDpi = size; }

    // Margins, report mapping, spacing and character metrics from the printer surface;
    // leaves the report mapping in force on pDC.
    void SetupPageMetrics(CDrawSurface* pDC);

    // Counting pass (bCountOnly) sets the page range in pInfo and draws nothing; a drawing
    // pass draws the page pInfo->nCurPage.
    void DrawReport(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect* pPage, bool bCountOnly);
    SRect DrawPageFrame(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect* pPage, bool bCountOnly);
    // The page title: the report's, or the comparison's when one is shown.
    QString MakeTitleText() const;
    // Where the company's logo goes on the page P: right-aligned with the frame, in the
    // band of the title line right of the title strTitle, its aspect kept; empty when
    // there is no logo or no room.
    SRect LogoRect(CDrawSurface* pDC, const QString& strTitle, const SRect& P);
    // The company's logo as drawn, decoded once for each logo the company document holds,
    // so that a PDF that draws it on every page embeds it once; null without one.
    const QImage& LogoImage();
    // Lays out the results table in the area (bottom is the limit no row may pass) and
    // returns the page count, at least 1.
    int DrawDiagnosisResults(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect& rectArea, bool bCountOnly);

    // The two halves of a print job around the page loop.
    void BeginReportPrinting(CDrawSurface* pDC, SPrintInfo* pInfo);
    void PrintReportPage(CDrawSurface* pDC, SPrintInfo* pInfo);

    // Forgets every measurement and page start of the current job (SetupPageMetrics does
    // this); needed only when the documents change in the middle of a job.
    void ResetLayoutCache();

private:
    // One row of the results table in the order the table is laid out: a fault-code row
    // (nDtc >= 0) or a none row (nDtc < 0), and its height.
    struct SResultRow
    {
        int nSystem = 0;
        int nDiagnosis = 0;
        int nDtc = -1;
        int nHeight = 0;
    };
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
    // Measurements of one job. Every pass lays the report out whole in the same way, so
    // what a pass measures is kept and later passes are integer work; the page starts
    // found by the counting pass let a drawing pass begin at its own page.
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

    // DrawText through the job's measurement cache; only for measuring formats.
    SRect MeasureText(CDrawSurface* pDC, const SReportFont* pFont, const QString& strText, const SRect& rect,
                      unsigned nFormat);
    void PrepareResultsLayout(CDrawSurface* pDC, const SRect& rectArea);

    // The texts that differ between the report and the comparison.
    QString MakeDateText() const;
    QString MakeHeadingText() const;

    QSize m_sizeDisplayDpi{96, 96};
    QByteArray m_arrLogoDecoded; // the PNG that m_imgLogo was decoded from
    QImage m_imgLogo;
    QHash<SMeasureKey, SRect> m_mapMeasured;
    SResultsLayout m_layout;
};

// a * b / c with a 64-bit intermediate, rounded to the nearest integer, halves away from
// zero; -1 when c is 0 or the result does not fit.
int MulDiv(int a, int b, int c);

// Reads "%d-%d-%dT%d:%d:%d" from the text as the C library would and returns how many of
// the six numbers were read.
int ScanCreationDate(const QString& strDate, int arrValues[6]);

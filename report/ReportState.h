#pragma once

#include "Comparison.h"
#include "DrawSurface.h"
#include "PageMetrics.h"
#include "PrintInfo.h"
#include "ReportInput.h"
#include "ReportLayout.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

// What the report is made of and laid out with: the vehicle texts typed in the main
// dialog, the loaded documents, the page metrics and the report fonts. The main dialog
// builds on this class; the command-line tool, tests and benchmarks use it directly, so
// every one of them runs the same renderer.
//
// A job's layout is the job's own (CReportLayout, in its print information), so several
// jobs may draw from one state in turn. The page metrics members are those of the job
// whose pass ran last: each pass puts its own job's back before it draws.
class CReportState : public SPageMetrics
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

    // Report fonts, created by CreateReportFonts.
    SReportFont m_fontTitle;
    SReportFont m_fontHeading;
    SReportFont m_fontText;
    SReportFont m_fontTextBold;

    // Documents.
    std::shared_ptr<CXmlDocDtc> m_pDiagDoc;
    CXmlDocCompanyInfo m_docCompanyInfo;
    QString m_strCompanyInfoFile;

    // When set, the pages show this before/after comparison in place of the diagnosis
    // results: its title, date cell, summary and table, in the same page frame and with
    // the same pagination. Every job (PDF, print, preview) runs it unchanged.
    std::shared_ptr<CComparison> m_pComparison;

    // The report as it stands now, for a command to issue: the documents are shared with
    // this state, the company information is taken as it is.
    SReportInput MakeInput() const;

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
    // pass draws the page pInfo->nCurPage. Both lay out with the job's layout in pInfo,
    // made there on first use.
    void DrawReport(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect* pPage, bool bCountOnly);
    SRect DrawPageFrame(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect* pPage, bool bCountOnly);
    // The page title: the report's, or the comparison's when one is shown.
    QString MakeTitleText() const;
    // Where the company's logo goes on the page P: right-aligned with the frame, in the
    // band of the title line right of the title strTitle, its aspect kept; empty when
    // there is no logo or no room. The title is measured through pLayout when given.
    SRect LogoRect(CDrawSurface* pDC, const QString& strTitle, const SRect& P,
                   CReportLayout* pLayout = nullptr);
    // The company's logo as drawn, decoded once for each logo the company document holds,
    // so that a PDF that draws it on every page embeds it once; null without one.
    const QImage& LogoImage();
    // Lays out the results table in the area (bottom is the limit no row may pass) and
    // returns the page count, at least 1.
    int DrawDiagnosisResults(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect& rectArea, bool bCountOnly);

    // The two halves of a print job around the page loop. BeginReportPrinting gives pInfo
    // a new layout for the job; PrintReportPage draws with the metrics kept in it.
    void BeginReportPrinting(CDrawSurface* pDC, SPrintInfo* pInfo);
    void PrintReportPage(CDrawSurface* pDC, SPrintInfo* pInfo);

private:
    // The job's layout in pInfo; a pass without one makes it on the metrics in force.
    CReportLayout& JobLayout(SPrintInfo* pInfo);
    void PrepareResultsLayout(CDrawSurface* pDC, const SRect& rectArea,
                              CReportLayout::SResultsLayout& layout);

    // The texts that differ between the report and the comparison.
    QString MakeDateText() const;
    QString MakeHeadingText() const;

    QSize m_sizeDisplayDpi{96, 96};
    QByteArray m_arrLogoDecoded; // the PNG that m_imgLogo was decoded from
    QImage m_imgLogo;
};

// a * b / c with a 64-bit intermediate, rounded to the nearest integer, halves away from
// zero; -1 when c is 0 or the result does not fit.
int MulDiv(int a, int b, int c);

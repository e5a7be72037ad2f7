#pragma once

#include "DrawSurface.h"
#include "PageMetrics.h"
#include "PrintInfo.h"
#include "ReportInput.h"
#include "ReportJob.h"
#include "ReportLayout.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

// What the main dialog holds of a report: the vehicle texts typed in it, the loaded
// documents, the page metrics of its last job and the report fonts. The main dialog
// builds on this class, and tests and benchmarks use it directly; a command issues what
// MakeJob gives, the same job the command-line tool makes from its files, so every one
// of them runs the same renderer.
//
// A job draws that input with a layout of its own (both in its print information), so
// several jobs may run from one state in turn, and the state may change while one is
// open. The page metrics members are those of the job whose pass ran last here, or that
// the print command kept.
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

    // The report as it stands now, for a command to issue: the documents are shared with
    // this state, the company information is taken as it is. A comparison is the
    // command's to add: the state never holds one.
    SReportInput MakeInput() const;
    // A job of that input with the report fonts and the display resolution.
    SReportJob MakeJob() const;

    // The four report fonts, requested by face name with heights in logical units.
    void CreateReportFonts();
    SReportFonts Fonts() const { return {m_fontTitle, m_fontHeading, m_fontText, m_fontTextBold}; }

    // Display pixels per inch that the logical unit is based on. The dialog asks its
    // screen; elsewhere it is what SetDisplayDpi set (96 by default).
    virtual QSize QueryDisplayDpi() const;
    void SetDisplayDpi(QSize size) { m_sizeDisplayDpi = size; }

    // Margins, report mapping, spacing and character metrics from the printer surface;
    // leaves the report mapping in force on pDC.
    void SetupPageMetrics(CDrawSurface* pDC);

    // The page title of the report as it stands now.
    QString MakeTitleText() const;
    // Where the company's logo goes on the page P (see the renderer's LogoRect), the title
    // measured through pLayout when given, else on the metrics in force.
    SRect LogoRect(CDrawSurface* pDC, const QString& strTitle, const SRect& P,
                   CReportLayout* pLayout = nullptr) const;

    // The two halves of a print job around the page loop. BeginReportPrinting gives pInfo
    // the report as it stands and a new layout for the job; PrintReportPage draws them
    // with the metrics kept in it.
    void BeginReportPrinting(CDrawSurface* pDC, SPrintInfo* pInfo);
    void PrintReportPage(CDrawSurface* pDC, SPrintInfo* pInfo);

private:
    QSize m_sizeDisplayDpi{96, 96};
};

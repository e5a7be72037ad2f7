/*
 * Lays out and draws what surrounds a report page's content: title and logo, outer frame, page
 * number, company block and vehicle block. DrawPageFrame works inwards from both ends of the page
 * rectangle, the vehicle rows down from the title and the company rows up from the bottom edge,
 * and returns the space left between them for the body. A counting pass runs the same measurements
 * and arithmetic without drawing, so pages are counted against the same body rectangle they are
 * later drawn with. LogoRect places the logo beside the title.
 */
#include "ReportRenderer.h"

#include "DiagnosisDate.h"
#include "ReportDrawing.h"
#include "StringTable.h"

#include <algorithm>

using namespace ReportDrawing;

QString MakeTitleText(const SReportInput& input)
{
    return LoadString(input.pComparison ? StringId::CompareTitle : StringId::ReportTitle);
}

namespace
{
// The date cell: the diagnosis's, or the comparison's two.
QString MakeDateText(const SReportInput& input)
{
    QString strDate = LoadString(StringId::LabelDiagnosisDate);
    // A comparison takes precedence even if pDiagDoc is set too. With neither, the label stands
    // alone in the cell.
    if (input.pComparison)
        return strDate + FormatDiagnosisDate(input.pComparison->m_strBeforeDate) +
               LoadString(StringId::TextDateArrow) + FormatDiagnosisDate(input.pComparison->m_strAfterDate);
    if (input.pDiagDoc)
        strDate += FormatDiagnosisDate(input.pDiagDoc->m_strCreationDate);
    return strDate;
}
} // namespace

// Fits the logo into the title band at its own aspect ratio, flush with the right edge and centred
// vertically. The result is an all-zero rectangle when there is no room or no image size, which
// DrawPageFrame detects by right not exceeding left.
SRect LogoRect(const SReportInput& input, CReportLayout& layout, CDrawSurface* pDC, const QString& strTitle,
               const SRect& P)
{
    const SPageMetrics& PM = layout.m_metrics;
    const SReportFonts& F = layout.m_fonts;
    const QSize sizeImage = CompanyOf(input).LogoSize();
    if (sizeImage.isEmpty())
        return {};
    // The band of the title line, at most twice the title's line height, and only the
    // part of it right of the title's text, so that the logo never covers the title.
    const int nBand = PM.m_sizeTitleChar.height() + 2 * PM.m_nPadY;
    const int nMaxHeight = std::min(nBand, 2 * PM.m_sizeTitleChar.height());
    const SRect rectTitle = layout.MeasureText(pDC, &F.title, strTitle, {0, 0, 0, 0}, kFmtCalcSingle);
    // One padding lies left of the title's text, where DrawPageFrame insets it, and the second
    // keeps a gap between text and logo.
    const int nMaxWidth = P.right - (P.left + 2 * PM.m_nPadX + (rectTitle.right - rectTitle.left));
    if (nMaxHeight <= 0 || nMaxWidth <= 0)
        return {};
    // 64-bit, because the image's pixel size is multiplied by a page dimension before the
    // division.
    const qint64 nImageWidth = sizeImage.width();
    const qint64 nImageHeight = sizeImage.height();
    // Full height is tried first, and width decides only if that is too wide. With a band of 22, a
    // 300 x 100 image becomes 66 x 22; if just 40 units are free, it becomes 40 x 13.
    qint64 h = nMaxHeight;
    qint64 w = h * nImageWidth / nImageHeight;
    if (w > nMaxWidth)
    {
        w = nMaxWidth;
        h = w * nImageHeight / nImageWidth;
    }
    // Integer division can bring a very narrow or very flat image down to zero: 1 x 100 at height
    // 22 gives width 0.
    if (w <= 0 || h <= 0)
        return {};
    const int nTop = P.top + (nBand - static_cast<int>(h)) / 2;
    return {P.right - static_cast<int>(w), nTop, P.right, nTop + static_cast<int>(h)};
}

// Each row's height is computed whether or not it is drawn, so any change to a height must stay
// outside the bDraw branches or the two passes will disagree about the body. pInfo is read only
// when drawing.
SRect DrawPageFrame(const SReportInput& input, CReportLayout& layout, CDrawSurface* pDC, SPrintInfo* pInfo,
                    const SRect* pPage, bool bCountOnly)
{
    const SRect& P = *pPage;
    const SPageMetrics& PM = layout.m_metrics;
    const SReportFonts& F = layout.m_fonts;
    const CXmlDocCompanyInfo& company = CompanyOf(input);
    SRect rectBody{0, 0, 0, 0};
    const bool bDraw = !bCountOnly;

    // Background mode, font and pen are put back at the end. Only this first SelectFont result is
    // kept, since the later ones would return this function's own fonts.
    const int nOldBkMode = pDC->GetBkMode();
    pDC->SetBkMode(kBkTransparent);
    const SReportFont* pOldFont = pDC->SelectFont(&F.textBold);
    const SReportPen* pOldPen = pDC->SelectPen(&kFramePen);

    // Five units of slack leave room for the frame lines, and the bottom also takes in the page
    // number below the frame. The clip is not undone here; it lasts until the caller restores a
    // saved level.
    if (bDraw)
        pDC->IntersectClipRect(
            {P.left - 5, P.top - 5, P.right + 5, P.bottom + 5 + PM.m_nPadY + PM.m_sizeBoldChar.height()});

    // Title above the outer frame.
    pDC->SelectFont(&F.title);
    // Top of the outer frame. Needed when counting too, as the body's top is derived from it.
    const int T = P.top + PM.m_sizeTitleChar.height() + 2 * PM.m_nPadY;
    if (bDraw)
    {
        const QString strTitle = MakeTitleText(input);
        if (company.HasLogo())
        {
            const SRect rectLogo = LogoRect(input, layout, pDC, strTitle, P);
            const QImage& imgLogo = layout.LogoImage(company.LogoPng());
            // Drawn first, so that nothing it might touch is covered by it.
            if (rectLogo.right > rectLogo.left && !imgLogo.isNull())
                pDC->DrawImage(rectLogo, imgLogo);
        }
        DrawIn(pDC, strTitle, Inset({P.left, P.top, P.right, T}, PM.m_nPadX, PM.m_nPadY), kFmtSingle);
        Outline(pDC, {P.left, T, P.right, P.bottom});
    }

    // Page number in the bottom margin.
    pDC->SelectFont(&F.textBold);
    if (bDraw)
    {
        const QString strPage = QString::asprintf("%d / %d", pInfo->nCurPage, int(pInfo->nMaxPage));
        DrawIn(pDC, strPage,
               {P.left, P.bottom + PM.m_nPadY, P.right, P.bottom + PM.m_nPadY + PM.m_sizeBoldChar.height()},
               kFmtCenter);
    }

    // Company block, from the bottom of the frame upwards.
    const int X = PM.m_nOrientation == 1 ? P.left : P.left + (P.right - P.left) / 2;
    // Y is the top edge of the rows stacked so far. Each row is placed above it and then moves it
    // up, so the calls below run in reverse reading order: the tester ends up lowest and the
    // company name on top. An empty field takes no row.
    int Y = P.bottom;
    const int nSingleHeight = PM.m_sizeBoldChar.height() + 2 * PM.m_nPadY;
    auto singleLine = [&](const QString& strText)
    {
        const SRect rectRow{X, Y - nSingleHeight, P.right, Y};
        if (bDraw)
            DrawIn(pDC, strText, Inset(rectRow, PM.m_nPadX, PM.m_nPadY), kFmtSingle);
        Y = rectRow.top;
    };
    // Measures at the same inset width the text is drawn in, so the line breaks agree. Two lines
    // of height 12 with a padding of 3 make a row of 30.
    auto wrappedLine = [&](const QString& strText)
    {
        const SRect rectMeasured = layout.MeasureText(
            pDC, &F.textBold, strText, {X + PM.m_nPadX, 0, P.right - PM.m_nPadX, PM.m_sizeBoldChar.height()},
            kFmtCalcWrap);
        const int h = (rectMeasured.bottom - rectMeasured.top) + 2 * PM.m_nPadY;
        const SRect rectRow{X, Y - h, P.right, Y};
        if (bDraw)
            DrawIn(pDC, strText, Inset(rectRow, PM.m_nPadX, PM.m_nPadY), kFmtWrap);
        Y = rectRow.top;
    };

    if (!company.m_strTester.isEmpty())
        wrappedLine(LoadString(StringId::LabelTester) + company.m_strTester);
    if (!company.m_strEMail.isEmpty())
        wrappedLine(LoadString(StringId::LabelEMail) + company.m_strEMail);
    const bool bTel = !company.m_strTel.isEmpty();
    const bool bFax = !company.m_strFax.isEmpty();
    // Telephone and fax share one row if the joined text fits the block's width, otherwise each
    // gets its own. If only one is given, either branch yields a single row.
    if (bTel || bFax)
    {
        const QString strTel = LoadString(StringId::LabelTel) + company.m_strTel;
        const QString strFax = LoadString(StringId::LabelFax) + company.m_strFax;
        QString strBoth;
        if (bTel)
            strBoth += strTel;
        if (bTel && bFax)
            strBoth += QStringLiteral(" / ");
        if (bFax)
            strBoth += strFax;
        const SRect rectMeasured =
            layout.MeasureText(pDC, &F.textBold, strBoth, {0, 0, 0, 0}, kFmtCalcSingle);
        const int w = rectMeasured.right - rectMeasured.left;
        if (P.right - X >= w + 2 * PM.m_nPadY)
        {
            singleLine(strBoth);
        }
        else
        {
            // Fax goes first because rows grow upwards, which leaves the telephone above it.
            if (bFax)
                singleLine(strFax);
            if (bTel)
                singleLine(strTel);
        }
    }
    if (!company.m_strAddress.isEmpty())
        wrappedLine(company.m_strAddress);
    if (!company.m_strZipCode.isEmpty())
        singleLine(LoadString(StringId::LabelZipCode) + company.m_strZipCode);
    if (!company.m_strPerson.isEmpty())
        singleLine(LoadString(StringId::LabelPerson) + company.m_strPerson);
    if (!company.m_strName.isEmpty())
        wrappedLine(company.m_strName);
    if (bDraw)
    {
        // The strip across the whole page, then the block itself. In landscape this leaves an
        // empty box on the left; in portrait both outlines coincide.
        Outline(pDC, {P.left, Y, P.right, P.bottom});
        Outline(pDC, {X, Y, P.right, P.bottom});
    }
    rectBody.left = P.left;
    rectBody.right = P.right;
    // With no company rows, Y is still P.bottom and the body reaches down to the frame.
    rectBody.bottom = Y;

    // Vehicle block under the title; drawn after the company block, so over it where a
    // tall company block reaches up this far.
    pDC->SelectFont(&F.heading);
    // Four rows of height H follow from T, split at the middle M except for the customer name,
    // which spans the full width. Neighbouring cells share their edge coordinates.
    const int H = PM.m_sizeHeadingChar.height() + 2 * PM.m_nPadY;
    const int M = P.left + (P.right - P.left) / 2;
    if (bDraw)
    {
        const QString strDate = MakeDateText(input);
        auto cell = [&](const SRect& rect, int nLabel, const QString& strValue)
        {
            Outline(pDC, rect);
            DrawIn(pDC, LoadString(nLabel) + strValue, Inset(rect, PM.m_nPadX, PM.m_nPadY), kFmtSingle);
        };
        cell({P.left, T, P.right, T + H}, StringId::LabelCustomerName, input.vehicle.strCustomerName);
        cell({P.left, T + H, M, T + 2 * H}, StringId::LabelVehicleMaker, input.vehicle.strVehicleMaker);
        cell({M, T + H, P.right, T + 2 * H}, StringId::LabelVehicleName, input.vehicle.strVehicleName);
        cell({P.left, T + 2 * H, M, T + 3 * H}, StringId::LabelRegistrationNumber,
             input.vehicle.strRegistrationNumber);
        cell({M, T + 2 * H, P.right, T + 3 * H}, StringId::LabelChassisNumber,
             input.vehicle.strChassisNumber);
        cell({P.left, T + 3 * H, M, T + 4 * H}, StringId::LabelVehicleModel, input.vehicle.strVehicleModel);
        // Not drawn through cell(), which would put a label before the text: strDate already
        // begins with its own.
        const SRect rectDate{M, T + 3 * H, P.right, T + 4 * H};
        Outline(pDC, rectDate);
        DrawIn(pDC, strDate, Inset(rectDate, PM.m_nPadX, PM.m_nPadY), kFmtSingle);
    }
    // Must match the number of rows above. With P.top 0, title height 16, heading height 14 and
    // padding 3, T is 22, H is 20 and the body starts at 102.
    rectBody.top = T + 4 * H;

    pDC->SelectPen(pOldPen);
    pDC->SelectFont(pOldFont);
    pDC->SetBkMode(nOldBkMode);
    return rectBody;
}

#include "ReportState.h"

#include "DiagnosisDate.h"
#include "ReportDrawing.h"
#include "StringTable.h"

#include <algorithm>

using namespace ReportDrawing;

QString CReportState::MakeTitleText() const
{
    return LoadString(m_pComparison ? StringId::CompareTitle : StringId::ReportTitle);
}

QString CReportState::MakeDateText() const
{
    QString strDate = LoadString(StringId::LabelDiagnosisDate);
    if (m_pComparison)
        return strDate + FormatDiagnosisDate(m_pComparison->m_strBeforeDate) +
               LoadString(StringId::TextDateArrow) + FormatDiagnosisDate(m_pComparison->m_strAfterDate);
    if (m_pDiagDoc)
        strDate += FormatDiagnosisDate(m_pDiagDoc->m_strCreationDate);
    return strDate;
}

const QImage& CReportState::LogoImage()
{
    const QByteArray& png = m_docCompanyInfo.LogoPng();
    // The bytes decoded last are shared with the document until it takes another logo:
    // the same data is the same logo, and no page compares the bytes themselves.
    if (png.constData() != m_arrLogoDecoded.constData() || png.size() != m_arrLogoDecoded.size())
    {
        m_arrLogoDecoded = png;
        m_imgLogo = png.isEmpty() ? QImage() : QImage::fromData(png, "PNG");
    }
    return m_imgLogo;
}

SRect CReportState::LogoRect(CDrawSurface* pDC, const QString& strTitle, const SRect& P,
                             CReportLayout* pLayout)
{
    const QSize sizeImage = m_docCompanyInfo.LogoSize();
    if (sizeImage.isEmpty())
        return {};
    // The band of the title line, at most twice the title's line height, and only the
    // part of it right of the title's text, so that the logo never covers the title.
    const int nBand = m_sizeTitleChar.height() + 2 * m_nPadY;
    const int nMaxHeight = std::min(nBand, 2 * m_sizeTitleChar.height());
    CReportLayout layoutOwn(*this);
    CReportLayout& layout = pLayout ? *pLayout : layoutOwn;
    const SRect rectTitle = layout.MeasureText(pDC, &m_fontTitle, strTitle, {0, 0, 0, 0}, kFmtCalcSingle);
    const int nMaxWidth = P.right - (P.left + 2 * m_nPadX + (rectTitle.right - rectTitle.left));
    if (nMaxHeight <= 0 || nMaxWidth <= 0)
        return {};
    const qint64 nImageWidth = sizeImage.width();
    const qint64 nImageHeight = sizeImage.height();
    qint64 h = nMaxHeight;
    qint64 w = h * nImageWidth / nImageHeight;
    if (w > nMaxWidth)
    {
        w = nMaxWidth;
        h = w * nImageHeight / nImageWidth;
    }
    if (w <= 0 || h <= 0)
        return {};
    const int nTop = P.top + (nBand - static_cast<int>(h)) / 2;
    return {P.right - static_cast<int>(w), nTop, P.right, nTop + static_cast<int>(h)};
}

SRect CReportState::DrawPageFrame(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect* pPage, bool bCountOnly)
{
    const SRect& P = *pPage;
    CReportLayout& layout = JobLayout(pInfo);
    SRect rectBody{0, 0, 0, 0};
    const bool bDraw = !bCountOnly;

    const int nOldBkMode = pDC->GetBkMode();
    pDC->SetBkMode(kBkTransparent);
    const SReportFont* pOldFont = pDC->SelectFont(&m_fontTextBold);
    const SReportPen* pOldPen = pDC->SelectPen(&kFramePen);

    if (bDraw)
        pDC->IntersectClipRect(
            {P.left - 5, P.top - 5, P.right + 5, P.bottom + 5 + m_nPadY + m_sizeBoldChar.height()});

    // Title above the outer frame.
    pDC->SelectFont(&m_fontTitle);
    const int T = P.top + m_sizeTitleChar.height() + 2 * m_nPadY;
    if (bDraw)
    {
        const QString strTitle = MakeTitleText();
        if (m_docCompanyInfo.HasLogo())
        {
            const SRect rectLogo = LogoRect(pDC, strTitle, P, &layout);
            // Drawn first, so that nothing it might touch is covered by it.
            if (rectLogo.right > rectLogo.left && !LogoImage().isNull())
                pDC->DrawImage(rectLogo, LogoImage());
        }
        DrawIn(pDC, strTitle, Inset({P.left, P.top, P.right, T}, m_nPadX, m_nPadY), kFmtSingle);
        Outline(pDC, {P.left, T, P.right, P.bottom});
    }

    // Page number in the bottom margin.
    pDC->SelectFont(&m_fontTextBold);
    if (bDraw)
    {
        const QString strPage = QString::asprintf("%d / %d", pInfo->nCurPage, int(pInfo->nMaxPage));
        DrawIn(pDC, strPage,
               {P.left, P.bottom + m_nPadY, P.right, P.bottom + m_nPadY + m_sizeBoldChar.height()},
               kFmtCenter);
    }

    // Company block, from the bottom of the frame upwards.
    const CXmlDocCompanyInfo& company = m_docCompanyInfo;
    const int X = m_nOrientation == 1 ? P.left : P.left + (P.right - P.left) / 2;
    int Y = P.bottom;
    const int nSingleHeight = m_sizeBoldChar.height() + 2 * m_nPadY;
    auto singleLine = [&](const QString& strText)
    {
        const SRect rectRow{X, Y - nSingleHeight, P.right, Y};
        if (bDraw)
            DrawIn(pDC, strText, Inset(rectRow, m_nPadX, m_nPadY), kFmtSingle);
        Y = rectRow.top;
    };
    auto wrappedLine = [&](const QString& strText)
    {
        const SRect rectMeasured =
            layout.MeasureText(pDC, &m_fontTextBold, strText,
                               {X + m_nPadX, 0, P.right - m_nPadX, m_sizeBoldChar.height()}, kFmtCalcWrap);
        const int h = (rectMeasured.bottom - rectMeasured.top) + 2 * m_nPadY;
        const SRect rectRow{X, Y - h, P.right, Y};
        if (bDraw)
            DrawIn(pDC, strText, Inset(rectRow, m_nPadX, m_nPadY), kFmtWrap);
        Y = rectRow.top;
    };

    if (!company.m_strTester.isEmpty())
        wrappedLine(LoadString(StringId::LabelTester) + company.m_strTester);
    if (!company.m_strEMail.isEmpty())
        wrappedLine(LoadString(StringId::LabelEMail) + company.m_strEMail);
    const bool bTel = !company.m_strTel.isEmpty();
    const bool bFax = !company.m_strFax.isEmpty();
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
            layout.MeasureText(pDC, &m_fontTextBold, strBoth, {0, 0, 0, 0}, kFmtCalcSingle);
        const int w = rectMeasured.right - rectMeasured.left;
        if (P.right - X >= w + 2 * m_nPadY)
        {
            singleLine(strBoth);
        }
        else
        {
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
        Outline(pDC, {P.left, Y, P.right, P.bottom});
        Outline(pDC, {X, Y, P.right, P.bottom});
    }
    rectBody.left = P.left;
    rectBody.right = P.right;
    rectBody.bottom = Y;

    // Vehicle block under the title; drawn after the company block, so over it where a
    // tall company block reaches up this far.
    pDC->SelectFont(&m_fontHeading);
    const int H = m_sizeHeadingChar.height() + 2 * m_nPadY;
    const int M = P.left + (P.right - P.left) / 2;
    if (bDraw)
    {
        const QString strDate = MakeDateText();
        auto cell = [&](const SRect& rect, int nLabel, const QString& strValue)
        {
            Outline(pDC, rect);
            DrawIn(pDC, LoadString(nLabel) + strValue, Inset(rect, m_nPadX, m_nPadY), kFmtSingle);
        };
        cell({P.left, T, P.right, T + H}, StringId::LabelCustomerName, m_strCustomerName);
        cell({P.left, T + H, M, T + 2 * H}, StringId::LabelVehicleMaker, m_strVehicleMaker);
        cell({M, T + H, P.right, T + 2 * H}, StringId::LabelVehicleName, m_strVehicleName);
        cell({P.left, T + 2 * H, M, T + 3 * H}, StringId::LabelRegistrationNumber, m_strRegistrationNumber);
        cell({M, T + 2 * H, P.right, T + 3 * H}, StringId::LabelChassisNumber, m_strChassisNumber);
        cell({P.left, T + 3 * H, M, T + 4 * H}, StringId::LabelVehicleModel, m_strVehicleModel);
        const SRect rectDate{M, T + 3 * H, P.right, T + 4 * H};
        Outline(pDC, rectDate);
        DrawIn(pDC, strDate, Inset(rectDate, m_nPadX, m_nPadY), kFmtSingle);
    }
    rectBody.top = T + 4 * H;

    pDC->SelectPen(pOldPen);
    pDC->SelectFont(pOldFont);
    pDC->SetBkMode(nOldBkMode);
    return rectBody;
}

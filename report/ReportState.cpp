#include "ReportState.h"

#include "ReportFonts.h"
#include "StringTable.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{
constexpr QRgb kHeaderFill = qRgb(192, 192, 192);
const QString kCharSample = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr unsigned kFmtSingle = kDtSingleLine | kDtNoPrefix;
constexpr unsigned kFmtCenter = kDtCenter | kDtSingleLine | kDtNoPrefix;
constexpr unsigned kFmtWrap = kDtWordBreak | kDtNoPrefix | kDtEditControl;
constexpr unsigned kFmtCalcSingle = kDtCalcRect | kDtSingleLine | kDtNoPrefix;
constexpr unsigned kFmtCalcWrap = kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtEditControl;

// The outlines and frame lines: drawn with a pen made per call, as the surface expects.
const SReportPen kFramePen;

void Outline(CDrawSurface* pDC, const SRect& rect)
{
    pDC->MoveTo(QPoint(rect.left, rect.top));
    pDC->LineTo(QPoint(rect.right, rect.top));
    pDC->LineTo(QPoint(rect.right, rect.bottom));
    pDC->LineTo(QPoint(rect.left, rect.bottom));
    pDC->LineTo(QPoint(rect.left, rect.top));
}

SRect Inset(const SRect& rect, int nPadX, int nPadY)
{
    return {rect.left + nPadX, rect.top + nPadY, rect.right - nPadX, rect.bottom - nPadY};
}

void DrawIn(CDrawSurface* pDC, const QString& strText, const SRect& rect, unsigned nFormat)
{
    SRect rc = rect;
    pDC->DrawText(strText, &rc, nFormat);
}
} // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long nProduct = static_cast<long long>(a) * b;
    const bool bNegative = (nProduct < 0) != (c < 0);
    const unsigned long long nAbsProduct =
        nProduct < 0 ? 0ULL - static_cast<unsigned long long>(nProduct) : nProduct;
    const unsigned long long nAbsDivisor =
        c < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(c)) : c;
    const unsigned long long nQuotient = (nAbsProduct + nAbsDivisor / 2) / nAbsDivisor;
    if (nQuotient > static_cast<unsigned long long>(std::numeric_limits<int>::max()) + (bNegative ? 1 : 0))
        return -1;
    return bNegative ? static_cast<int>(0 - static_cast<long long>(nQuotient)) : static_cast<int>(nQuotient);
}

int ScanCreationDate(const QString& strDate, int arrValues[6])
{
    static const char16_t kSeparators[] = {u'-', u'-', u'T', u':', u':'};
    qsizetype nPos = 0;
    const qsizetype nSize = strDate.size();
    for (int nField = 0; nField < 6; ++nField)
    {
        if (nField > 0)
        {
            if (nPos >= nSize || strDate[nPos] != QChar(kSeparators[nField - 1]))
                return nField;
            ++nPos;
        }
        while (nPos < nSize && (strDate[nPos] == u' ' || (strDate[nPos] >= u'\t' && strDate[nPos] <= u'\r')))
            ++nPos;
        bool bNegative = false;
        if (nPos < nSize && (strDate[nPos] == u'+' || strDate[nPos] == u'-'))
            bNegative = strDate[nPos++] == u'-';
        if (nPos >= nSize || strDate[nPos] < u'0' || strDate[nPos] > u'9')
            return nField;
        long long nValue = 0;
        while (nPos < nSize && strDate[nPos] >= u'0' && strDate[nPos] <= u'9')
        {
            nValue = std::min<long long>(nValue * 10 + (strDate[nPos].unicode() - u'0'), 1LL << 32);
            ++nPos;
        }
        if (bNegative)
            nValue = -nValue;
        arrValues[nField] = static_cast<int>(
            std::clamp<long long>(nValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return 6;
}

CReportState::CReportState() = default;
CReportState::~CReportState() = default;

QSize CReportState::QueryDisplayDpi() const
{
    return m_sizeDisplayDpi;
}

void CReportState::CreateReportFonts()
{
    const QString strFace = QString::fromUtf16(kReportFontFace);
    m_fontTitle = {strFace, 16, 700};
    m_fontHeading = {strFace, 14, 700};
    m_fontText = {strFace, 12, 400};
    m_fontTextBold = {strFace, 12, 700};
}

void CReportState::ResetLayoutCache()
{
    m_mapMeasured.clear();
    m_layout = SResultsLayout();
}

void CReportState::SetupPageMetrics(CDrawSurface* pDC)
{
    ResetLayoutCache();

    const int nVertRes = pDC->GetDeviceCaps(EDeviceCap::VertRes);
    const int nHorzRes = pDC->GetDeviceCaps(EDeviceCap::HorzRes);
    const int nLogPixelsY = pDC->GetDeviceCaps(EDeviceCap::LogPixelsY);
    const int nLogPixelsX = pDC->GetDeviceCaps(EDeviceCap::LogPixelsX);
    const int nPhysicalHeight = pDC->GetDeviceCaps(EDeviceCap::PhysicalHeight);
    const int nPhysicalWidth = pDC->GetDeviceCaps(EDeviceCap::PhysicalWidth);
    const int nOffsetY = pDC->GetDeviceCaps(EDeviceCap::PhysicalOffsetY);
    const int nOffsetX = pDC->GetDeviceCaps(EDeviceCap::PhysicalOffsetX);

    m_nOrientation = nPhysicalWidth < nPhysicalHeight ? 1 : 2;

    const int nStripRight = std::max(0, nPhysicalWidth - nOffsetX - nHorzRes);
    const int nStripBottom = std::max(0, nPhysicalHeight - nOffsetY - nVertRes);

    // 20 mm is 787 thousandths of an inch.
    const int nNominalX = nLogPixelsX * 787 / 1000;
    const int nNominalY = nLogPixelsY * 787 / 1000;
    const int nMarginLeft = std::max(nOffsetX, nNominalX);
    const int nMarginRight = std::max(nStripRight, nNominalX);
    const int nMarginTop = std::max(nOffsetY, nNominalY);
    const int nMarginBottom = std::max(nStripBottom, nNominalY);

    const int nContentWidth = nPhysicalWidth - nMarginLeft - nMarginRight;
    const int nContentHeight = nPhysicalHeight - nMarginTop - nMarginBottom;

    const QSize sizeDisplayDpi = QueryDisplayDpi();
    const int nDisplayDpiX = sizeDisplayDpi.width();
    const int nDisplayDpiY = sizeDisplayDpi.height();

    m_sizeWindowExt = QSize(MulDiv(nContentWidth, nDisplayDpiX, nLogPixelsX),
                            MulDiv(nContentHeight, nDisplayDpiY, nLogPixelsY));
    m_sizeViewportExt = QSize(nContentWidth, nContentHeight);
    m_ptViewportOrg = QPoint(nMarginLeft - nOffsetX, nMarginTop - nOffsetY);

    pDC->SetWindowExt(m_sizeWindowExt);
    pDC->SetViewportExt(m_sizeViewportExt);
    pDC->SetViewportOrg(m_ptViewportOrg);

    m_rectPage = {0, 0, m_sizeWindowExt.width(), m_sizeWindowExt.height()};
    m_nPrinterDpiX = nLogPixelsX;
    m_nPrinterDpiY = nLogPixelsY;
    m_nScreenDpiX = nDisplayDpiX;
    m_nScreenDpiY = nDisplayDpiY;

    if (m_nScreenDpiX > 0)
    {
        m_nPadX = m_nPadY = m_nScreenDpiX * 39 / 1000;
        m_nIndent = m_nScreenDpiX * 197 / 1000;
        m_nGap = m_nScreenDpiX * 79 / 1000;
    }
    else
    {
        m_nPadX = m_nPadY = m_nIndent = m_nGap = -1;
    }

    const SReportFont* pOldFont = pDC->SelectFont(&m_fontTitle);
    auto measure = [&](const SReportFont& font)
    {
        pDC->SelectFont(&font);
        const QSize size = pDC->GetTextExtent(kCharSample);
        return QSize(size.width() / 62, size.height());
    };
    m_sizeTitleChar = measure(m_fontTitle);
    m_sizeHeadingChar = measure(m_fontHeading);
    m_sizeTextChar = measure(m_fontText);
    m_sizeBoldChar = measure(m_fontTextBold);
    pDC->SelectFont(pOldFont);
}

SRect CReportState::MeasureText(CDrawSurface* pDC, const SReportFont* pFont, const QString& strText,
                                const SRect& rect, unsigned nFormat)
{
    const int nWidth = (nFormat & kDtSingleLine) ? 0 : rect.right - rect.left;
    const SMeasureKey key{pFont, strText, nWidth, nFormat};
    auto it = m_mapMeasured.constFind(key);
    if (it == m_mapMeasured.constEnd())
    {
        SRect rc{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        const SReportFont* pOld = pDC->SelectFont(pFont);
        pDC->DrawText(strText, &rc, nFormat);
        pDC->SelectFont(pOld);
        it = m_mapMeasured.insert(key, rc);
    }
    const SRect& rc = it.value();
    return {rect.left + rc.left, rect.top + rc.top, rect.left + rc.right, rect.top + rc.bottom};
}

void CReportState::DrawReport(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect* pPage, bool bCountOnly)
{
    if (!m_pDiagDoc)
        return;

    const SRect rectBody = DrawPageFrame(pDC, pInfo, pPage, bCountOnly);
    if (!bCountOnly)
        pDC->IntersectClipRect({rectBody.left, rectBody.top, rectBody.right + 1, rectBody.bottom + 1});

    const int nOldBkMode = pDC->GetBkMode();
    pDC->SetBkMode(kBkTransparent);
    const SReportFont* pOldFont = pDC->SelectFont(&m_fontHeading);
    const SReportPen* pOldPen = pDC->SelectPen(&kFramePen);

    const SRect rectHeading{rectBody.left, rectBody.top, rectBody.right,
                            rectBody.top + m_sizeHeadingChar.height() + 2 * m_nPadY};
    if (!bCountOnly)
        DrawIn(pDC, LoadString(StringId::LabelDiagnosisResult), Inset(rectHeading, m_nPadX, m_nPadY),
               kFmtSingle);

    const SRect rectArea{rectBody.left + m_nIndent, rectHeading.bottom + m_nGap, rectBody.right - m_nIndent,
                         rectBody.bottom - m_nGap};
    pDC->SelectFont(&m_fontText);
    const int nPages = DrawDiagnosisResults(pDC, pInfo, rectArea, bCountOnly);

    pDC->SelectPen(pOldPen);
    pDC->SelectFont(pOldFont);
    pDC->SetBkMode(nOldBkMode);

    // The print information holds 16-bit page numbers; a longer report stops there.
    const auto nLast = static_cast<std::uint16_t>(std::clamp(nPages, 1, 65535));
    if (bCountOnly)
    {
        pInfo->nMinPage = 1;
        pInfo->nMaxPage = nLast;
    }
    else
    {
        pInfo->bContinuePrinting = nLast < pInfo->nMaxPage;
    }
}

SRect CReportState::DrawPageFrame(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect* pPage, bool bCountOnly)
{
    const SRect& P = *pPage;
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
        DrawIn(pDC, LoadString(StringId::ReportTitle), Inset({P.left, P.top, P.right, T}, m_nPadX, m_nPadY),
               kFmtSingle);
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
            MeasureText(pDC, &m_fontTextBold, strText,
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
        const SRect rectMeasured = MeasureText(pDC, &m_fontTextBold, strBoth, {0, 0, 0, 0}, kFmtCalcSingle);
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
        QString strDate = LoadString(StringId::LabelDiagnosisDate);
        int arrDate[6] = {};
        if (m_pDiagDoc && ScanCreationDate(m_pDiagDoc->m_strCreationDate, arrDate) == 6)
            strDate += QString::asprintf("%04d/%02d/%02d", arrDate[0], arrDate[1], arrDate[2]);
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

void CReportState::PrepareResultsLayout(CDrawSurface* pDC, const SRect& rectArea)
{
    SResultsLayout& layout = m_layout;
    if (layout.bValid && layout.pDoc == m_pDiagDoc.get() && layout.rectArea == rectArea &&
        layout.sizeTextChar == m_sizeTextChar && layout.nPadX == m_nPadX && layout.nPadY == m_nPadY)
        return;

    layout = SResultsLayout();
    layout.pDoc = m_pDiagDoc.get();
    layout.rectArea = rectArea;
    layout.sizeTextChar = m_sizeTextChar;
    layout.nPadX = m_nPadX;
    layout.nPadY = m_nPadY;

    const int CW = m_sizeTextChar.width();
    const int LH = m_sizeTextChar.height();
    const QList<CXmlSystem>& arrSystem = m_pDiagDoc->m_arrSystem;

    // The row heights below are what the passes need of the table's texts; the texts are
    // measured here, once per job, with m_fontText selected by DrawReport.
    auto measureWidth = [&](const QString& strText)
    {
        SRect rc{0, 0, 0, 0};
        pDC->DrawText(strText, &rc, kFmtCalcSingle);
        return rc.right - rc.left;
    };
    int nWidestName = 0;
    int nWidestCode = 0;
    for (const CXmlSystem& system : arrSystem)
    {
        nWidestName = std::max(nWidestName, measureWidth(system.m_strName));
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
            for (const CXmlDtc& dtc : diagnosis.m_arrDtc)
                nWidestCode = std::max(nWidestCode, measureWidth(dtc.m_strCode));
    }
    layout.nSystemWidth = std::max(20 * CW, nWidestName) + 2 * m_nPadX;
    layout.nCodeWidth = std::max(15 * CW, nWidestCode) + 2 * m_nPadX;
    const int D = (rectArea.right - rectArea.left) - layout.nSystemWidth - layout.nCodeWidth - 1;

    // Where system names or fault codes leave the description column no positive width,
    // a description cannot show at all; WrapText then counts one line per paragraph, so
    // each row stays as low as the text allows and the layout ends as usual.
    const SRect rectDescription{0, 0, D - 2 * m_nPadX, LH};
    for (int s = 0; s < arrSystem.size(); ++s)
    {
        const CXmlSystem& system = arrSystem[s];
        int nDtcRows = 0;
        for (int d = 0; d < system.m_arrDiagnosis.size(); ++d)
        {
            const CXmlDiagnosis& diagnosis = system.m_arrDiagnosis[d];
            for (int t = 0; t < diagnosis.m_arrDtc.size(); ++t)
            {
                SRect rc = rectDescription;
                pDC->DrawText(diagnosis.m_arrDtc[t].m_strDescription, &rc, kFmtCalcWrap);
                const int h = std::max(LH, rc.bottom - rc.top);
                layout.arrRow.push_back({s, d, t, h + 2 * m_nPadY});
                ++nDtcRows;
            }
            if (nDtcRows == 0)
                layout.arrRow.push_back({s, d, -1, LH + 2 * m_nPadY});
        }
    }
    layout.bValid = true;
}

int CReportState::DrawDiagnosisResults(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect& rectArea,
                                       bool bCountOnly)
{
    if (!m_pDiagDoc)
        return 1;
    PrepareResultsLayout(pDC, rectArea);
    SResultsLayout& layout = m_layout;
    const std::vector<SResultRow>& arrRow = layout.arrRow;
    const QList<CXmlSystem>& arrSystem = m_pDiagDoc->m_arrSystem;

    const int LH = m_sizeTextChar.height();
    const int nRowHeight = LH + 2 * m_nPadY;
    const int x0 = rectArea.left;
    const int x1 = x0 + layout.nSystemWidth;
    const int x2 = x1 + layout.nCodeWidth;
    const int x3 = rectArea.right - 1;
    const int T0 = rectArea.top;
    const int T1 = T0 + nRowHeight;
    const int nLimit = rectArea.bottom;
    const int nCurPage = pInfo->nCurPage;

    // Each pass gives the results of laying the whole table out from its first row. A
    // drawing pass skips what lies before its page: it starts at the row that the counting
    // pass found opening the page (where a full layout starts that page afresh) and stops
    // once the layout has moved past it.
    size_t nFirstRow = 0;
    int P = 1;
    bool bResume = false;
    const bool bCountKnown = layout.nPageCount > 0;
    if (!bCountOnly && bCountKnown)
    {
        if (nCurPage < 1 || nCurPage > layout.nPageCount)
            return layout.nPageCount;
        if (nCurPage >= 2)
        {
            nFirstRow = static_cast<size_t>(layout.arrPageFirstRow[nCurPage - 2]);
            P = nCurPage;
            bResume = true;
        }
    }
    // Only a pass that lays out every row may record where the pages start.
    const bool bFullPass = bCountOnly || !bCountKnown;
    if (bFullPass)
        layout.arrPageFirstRow.clear();

    auto drawing = [&] { return !bCountOnly && P == nCurPage; };
    auto systemName = [&](int nSystem) -> const QString& { return arrSystem[nSystem].m_strName; };

    SRect rectSystem{x0, T1, x1, T1 + nRowHeight};
    int nCodeTop = T1;
    int nRowsOnPage = 0;
    int nSystemRowsOnPage = 0;
    int nSystem = bResume ? arrRow[nFirstRow].nSystem : -1;

    auto startPage = [&]
    {
        if (drawing())
        {
            static const int kLabels[3] = {StringId::HeaderSystem, StringId::HeaderFaultCode,
                                           StringId::HeaderDescription};
            const SRect arrHeader[3] = {{x0, T0, x1, T1}, {x1, T0, x2, T1}, {x2, T0, x3, T1}};
            for (int i = 0; i < 3; ++i)
            {
                pDC->FillSolidRect(arrHeader[i], kHeaderFill);
                Outline(pDC, arrHeader[i]);
                DrawIn(pDC, LoadString(kLabels[i]), Inset(arrHeader[i], m_nPadX, m_nPadY), kFmtSingle);
            }
        }
        rectSystem = {x0, T1, x1, T1 + nRowHeight};
        nCodeTop = T1;
        if (drawing())
            DrawIn(pDC, systemName(nSystem), Inset(rectSystem, m_nPadX, m_nPadY), kFmtSingle);
    };

    bool bStoppedEarly = false;
    for (size_t i = nFirstRow; i < arrRow.size(); ++i)
    {
        const SResultRow& row = arrRow[i];
        if (row.nSystem != nSystem)
        {
            if (nSystem >= 0)
            {
                if (drawing())
                    Outline(pDC, rectSystem);
                const int nHeight = rectSystem.bottom - rectSystem.top;
                rectSystem.top = rectSystem.bottom;
                rectSystem.bottom += nHeight;
            }
            nSystem = row.nSystem;
            nSystemRowsOnPage = 0;
            rectSystem.bottom = rectSystem.top + nRowHeight;
        }

        const int H = row.nHeight;
        if (bResume && i == nFirstRow)
        {
            startPage();
        }
        else if (nCodeTop + H > nLimit)
        {
            if (nSystemRowsOnPage > 0)
            {
                rectSystem.bottom = nCodeTop;
                if (drawing())
                    Outline(pDC, rectSystem);
            }
            ++P;
            if (bFullPass)
                layout.arrPageFirstRow.push_back(static_cast<int>(i));
            else if (P > nCurPage)
            {
                bStoppedEarly = true;
                break;
            }
            nRowsOnPage = 0;
            nSystemRowsOnPage = 0;
            startPage();
        }
        else if (nRowsOnPage == 0)
        {
            startPage();
        }
        else if (nSystemRowsOnPage == 0 && drawing())
        {
            DrawIn(pDC, systemName(nSystem),
                   Inset({x0, rectSystem.top, x1, rectSystem.top + nRowHeight}, m_nPadX, m_nPadY),
                   kFmtSingle);
        }

        if (drawing())
        {
            const SRect rectCode{x1, nCodeTop, x2, nCodeTop + H};
            const SRect rectDescription{x2, nCodeTop, x3, nCodeTop + H};
            Outline(pDC, rectCode);
            if (row.nDtc >= 0)
            {
                const CXmlDtc& dtc = arrSystem[row.nSystem].m_arrDiagnosis[row.nDiagnosis].m_arrDtc[row.nDtc];
                DrawIn(pDC, dtc.m_strCode, Inset(rectCode, m_nPadX, m_nPadY), kFmtSingle);
                Outline(pDC, rectDescription);
                DrawIn(pDC, dtc.m_strDescription, Inset(rectDescription, m_nPadX, m_nPadY), kFmtWrap);
            }
            else
            {
                DrawIn(pDC, LoadString(StringId::TextNone), Inset(rectCode, m_nPadX, m_nPadY), kFmtSingle);
                Outline(pDC, rectDescription);
            }
        }
        nCodeTop += H;
        ++nRowsOnPage;
        ++nSystemRowsOnPage;
        rectSystem.bottom = nCodeTop;
    }
    if (bStoppedEarly)
        return layout.nPageCount;
    if (nSystem >= 0 && drawing())
        Outline(pDC, rectSystem);
    if (bFullPass)
        layout.nPageCount = P;
    return P;
}

void CReportState::BeginReportPrinting(CDrawSurface* pDC, SPrintInfo* pInfo)
{
    SetupPageMetrics(pDC);
    DrawReport(pDC, pInfo, &m_rectPage, true);
}

void CReportState::PrintReportPage(CDrawSurface* pDC, SPrintInfo* pInfo)
{
    pDC->SetWindowExt(m_sizeWindowExt);
    pDC->SetViewportExt(m_sizeViewportExt);
    pDC->SetViewportOrg(m_ptViewportOrg);
    const int nSaved = pDC->SaveDC();
    DrawReport(pDC, pInfo, &m_rectPage, false);
    pDC->RestoreDC(nSaved);
}

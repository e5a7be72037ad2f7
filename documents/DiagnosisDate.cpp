/*
 * Reads six date and time numbers in the manner of scanf, and formats the first three only when
 * all six were read.
 */
#include "DiagnosisDate.h"

#include <algorithm>
#include <limits>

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
        // Blanks and a sign may precede each number, so in "2024--5-01T10:00:00" the second dash
        // is a sign and the month reads as -5.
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
            // Capped at each digit so that a long run cannot overflow; 99999999999 ends as
            // 2147483647 after the clamp below.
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

QString FormatDiagnosisDate(const QString& strCreationDate)
{
    int arrDate[6] = {};
    // "2024-05-01" alone stops at the missing T with 3, which gives an empty text.
    if (ScanCreationDate(strCreationDate, arrDate) != 6)
        return {};
    return QString::asprintf("%04d/%02d/%02d", arrDate[0], arrDate[1], arrDate[2]);
}

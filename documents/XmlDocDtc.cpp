#include "XmlDocDtc.h"

#include "XmlReader.h"

#include <limits>

namespace
{
// First code point of each block of ten decimal digits that counts besides ASCII.
constexpr char16_t s_arrDigitBlocks[] = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                         0x0B66, 0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0,
                                         0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};

int DigitValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    for (const char16_t chZero : s_arrDigitBlocks)
    {
        if (ch >= chZero && ch < chZero + 10)
            return ch - chZero;
    }
    return -1;
}
} // namespace

qint32 ParseXmlInteger(QStringView strValue)
{
    qsizetype i = 0;
    const qsizetype n = strValue.size();
    while (i < n && strValue[i].isSpace())
        ++i;
    bool bNegative = false;
    if (i < n && (strValue[i] == u'+' || strValue[i] == u'-'))
    {
        bNegative = strValue[i] == u'-';
        ++i;
    }
    // Accumulate as a negative number so that the lower bound is reachable exactly.
    constexpr qint64 kMin = std::numeric_limits<qint32>::min();
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    qint64 nValue = 0;
    for (; i < n; ++i)
    {
        const int nDigit = DigitValue(strValue[i].unicode());
        if (nDigit < 0)
            break;
        nValue = nValue * 10 + nDigit;
        if (nValue > kMax + 1)
            nValue = kMax + 1; // saturate; further digits cannot bring it back in range
    }
    if (bNegative)
        return static_cast<qint32>(std::max(-nValue, kMin));
    return static_cast<qint32>(std::min(nValue, kMax));
}

CXmlDocDtc::CXmlDocDtc(const QString& strFilePath) : m_strFilePath(strFilePath) {}

qint32 CXmlDocDtc::CountDiagnoses() const
{
    qint64 nCount = 0;
    for (const CXmlSystem& system : m_arrSystem)
        nCount += system.m_arrDiagnosis.size();
    return static_cast<qint32>(std::min<qint64>(nCount, std::numeric_limits<qint32>::max()));
}

void CXmlDocDtc::Clear()
{
    m_strCreationDate.clear();
    m_strManufacturer.clear();
    m_strVIN.clear();
    m_arrSystem.clear();
}

bool CXmlDocDtc::Load()
{
    Clear();

    CXmlReader reader;
    reader.SetDtdProcessing(true);
    if (!reader.SetInput(m_strFilePath))
        return false;
    return LoadFrom(reader);
}

bool CXmlDocDtc::LoadData(const QByteArray& data)
{
    Clear();

    CXmlReader reader;
    reader.SetDtdProcessing(true);
    reader.SetInputData(data);
    return LoadFrom(reader);
}

bool CXmlDocDtc::LoadFrom(CXmlReader& reader)
{
    // The current system, diagnosis and fault code are always the last of their lists;
    // flags say whether there is one.
    bool bHasSystem = false;
    bool bHasDiagnosis = false;
    bool bHasDtc = false;
    QString strElement;
    QString strValue;

    auto readAttribute = [&reader, &strValue](QStringView strName) -> EXmlResult
    {
        const EXmlResult eResult = reader.MoveToAttributeByName(strName);
        if (eResult == EXmlResult::Ok && !reader.GetValue(&strValue))
            return EXmlResult::Error;
        return eResult;
    };

    EXmlNodeType eType;
    while (reader.Read(&eType) == EXmlResult::Ok)
    {
        if (eType == EXmlNodeType::Element)
        {
            if (!reader.GetLocalName(&strElement))
                return false;
            if (strElement == u"Manufacturer")
            {
                const EXmlResult e = readAttribute(u"name");
                if (e == EXmlResult::Error)
                    return false;
                if (e == EXmlResult::Ok)
                    m_strManufacturer = strValue;
            }
            else if (strElement == u"System")
            {
                m_arrSystem.append(CXmlSystem());
                bHasSystem = true;
                bHasDiagnosis = false;
                bHasDtc = false;
                const EXmlResult e = readAttribute(u"name");
                if (e == EXmlResult::Error)
                    return false;
                if (e == EXmlResult::Ok)
                    m_arrSystem.last().m_strName = strValue;
            }
            else if (strElement == u"Diagnosis")
            {
                if (!bHasSystem)
                    return false;
                QList<CXmlDiagnosis>& arrDiagnosis = m_arrSystem.last().m_arrDiagnosis;
                arrDiagnosis.append(CXmlDiagnosis());
                bHasDiagnosis = true;
                bHasDtc = false;
                CXmlDiagnosis& diagnosis = arrDiagnosis.last();
                EXmlResult e = readAttribute(u"no");
                if (e == EXmlResult::Error)
                    return false;
                if (e == EXmlResult::Ok)
                    diagnosis.m_nNo = ParseXmlInteger(strValue);
                e = readAttribute(u"count");
                if (e == EXmlResult::Error)
                    return false;
                if (e == EXmlResult::Ok)
                    diagnosis.m_nCount = ParseXmlInteger(strValue);
            }
            else if (strElement == u"DTC")
            {
                if (!bHasDiagnosis)
                    return false;
                QList<CXmlDtc>& arrDtc = m_arrSystem.last().m_arrDiagnosis.last().m_arrDtc;
                arrDtc.append(CXmlDtc());
                bHasDtc = true;
                CXmlDtc& dtc = arrDtc.last();
                EXmlResult e = readAttribute(u"no");
                if (e == EXmlResult::Error)
                    return false;
                if (e == EXmlResult::Ok)
                    dtc.m_nNo = ParseXmlInteger(strValue);
                e = readAttribute(u"type");
                if (e == EXmlResult::Error)
                    return false;
                if (e == EXmlResult::Ok)
                    dtc.m_strType = strValue;
            }
        }
        else if (eType == EXmlNodeType::Text)
        {
            if (!reader.GetValue(&strValue))
                return false;
            if (strElement == u"CreationDate")
                m_strCreationDate = strValue;
            else if (strElement == u"VIN")
                m_strVIN = strValue;
            else if (strElement == u"Code" || strElement == u"Description")
            {
                if (!bHasDtc)
                    return false;
                CXmlDtc& dtc = m_arrSystem.last().m_arrDiagnosis.last().m_arrDtc.last();
                (strElement == u"Code" ? dtc.m_strCode : dtc.m_strDescription) = strValue;
            }
        }
    }
    // End of input and broken XML alike end the document.
    return true;
}

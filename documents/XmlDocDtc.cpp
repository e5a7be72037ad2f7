#include "XmlDocDtc.h"

#include "FileSave.h"
#include "XmlReader.h"

#include <QFile>

#include <algorithm>
#include <new>

#include <cstring>
#include <limits>
#include <unistd.h>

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
    m_readEnd = SXmlReadEnd();
    m_arrFileData.clear();
}

bool CXmlDocDtc::Load()
{
    Clear();

    // Read whole once, under a shared lock so never half saved (a FIFO or a device fails
    // at once), then parsed from memory: the document and the bytes it keeps are of one
    // and the same file.
    const int fd = OpenForReading(m_strFilePath);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        ::close(fd);
        return false;
    }
    QByteArray data;
    try
    {
        data = file.readAll();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (file.error() != QFileDevice::NoError)
        return false;
    file.close();
    return LoadData(data);
}

bool CXmlDocDtc::LoadData(const QByteArray& data)
{
    Clear();

    CXmlReader reader;
    reader.SetDtdProcessing(true);
    reader.SetInputData(data);
    const bool bLoaded = LoadFrom(reader);
    m_readEnd = reader.ReadEnd();
    m_arrFileData = data;
    return bLoaded;
}

namespace
{
// The elements whose text or start the loader acts on.
enum class EElement
{
    Other,
    CreationDate,
    Manufacturer,
    Vin,
    System,
    Diagnosis,
    Dtc,
    Code,
    Description,
};

// A name against a literal of known length: a few word compares.
template <std::size_t N> bool Is(QStringView strName, const char16_t (&szLiteral)[N])
{
    return strName.size() == qsizetype(N - 1) && std::memcmp(strName.utf16(), szLiteral, (N - 1) * 2) == 0;
}

EElement ElementOf(QStringView strName)
{
    // By length first: every element of the file comes through here.
    switch (strName.size())
    {
    case 3:
        return Is(strName, u"DTC") ? EElement::Dtc : Is(strName, u"VIN") ? EElement::Vin : EElement::Other;
    case 4:
        return Is(strName, u"Code") ? EElement::Code : EElement::Other;
    case 6:
        return Is(strName, u"System") ? EElement::System : EElement::Other;
    case 9:
        return Is(strName, u"Diagnosis") ? EElement::Diagnosis : EElement::Other;
    case 11:
        return Is(strName, u"Description") ? EElement::Description : EElement::Other;
    case 12:
        return Is(strName, u"CreationDate")   ? EElement::CreationDate
               : Is(strName, u"Manufacturer") ? EElement::Manufacturer
                                              : EElement::Other;
    default:
        return EElement::Other;
    }
}
} // namespace

bool CXmlDocDtc::LoadFrom(CXmlReader& reader)
{
    // The current system, diagnosis and fault code: always the last of their lists, or
    // none. A list grows only at its end, right before its new last element is taken,
    // and what a list holds does not move when the list holding it grows.
    CXmlSystem* pSystem = nullptr;
    CXmlDiagnosis* pDiagnosis = nullptr;
    CXmlDtc* pDtc = nullptr;
    EElement eElement = EElement::Other; // the element started last
    // A file names a handful of fault code types over and over: one string for each run
    // of the same type saves an allocation per fault code.
    QString strLastType;

    // Reads an attribute into *pValue when present; false only when the reader fails.
    auto readAttribute = [&reader](QStringView strName, auto&& fnStore) -> bool
    {
        const EXmlResult eResult = reader.MoveToAttributeByName(strName);
        if (eResult == EXmlResult::Ok)
            fnStore(reader.Value());
        return eResult != EXmlResult::Error;
    };

    EXmlNodeType eType;
    while (reader.Read(&eType) == EXmlResult::Ok)
    {
        if (eType == EXmlNodeType::Element)
        {
            eElement = ElementOf(reader.LocalName());
            switch (eElement)
            {
            case EElement::Manufacturer:
                if (!readAttribute(u"name", [this](QStringView s) { m_strManufacturer = s.toString(); }))
                    return false;
                break;
            case EElement::System:
            {
                pSystem = &m_arrSystem.emplaceBack();
                pDiagnosis = nullptr;
                pDtc = nullptr;
                if (!readAttribute(u"name", [pSystem](QStringView s) { pSystem->m_strName = s.toString(); }))
                    return false;
                break;
            }
            case EElement::Diagnosis:
            {
                if (!pSystem)
                    return false;
                pDiagnosis = &pSystem->m_arrDiagnosis.emplaceBack();
                pDtc = nullptr;
                if (!readAttribute(u"no",
                                   [pDiagnosis](QStringView s) { pDiagnosis->m_nNo = ParseXmlInteger(s); }) ||
                    !readAttribute(u"count", [pDiagnosis](QStringView s)
                                   { pDiagnosis->m_nCount = ParseXmlInteger(s); }))
                    return false;
                break;
            }
            case EElement::Dtc:
            {
                if (!pDiagnosis)
                    return false;
                pDtc = &pDiagnosis->m_arrDtc.emplaceBack();
                if (!readAttribute(u"no", [pDtc](QStringView s) { pDtc->m_nNo = ParseXmlInteger(s); }) ||
                    !readAttribute(u"type",
                                   [pDtc, &strLastType](QStringView s)
                                   {
                                       if (s != strLastType)
                                           strLastType = s.toString();
                                       pDtc->m_strType = strLastType;
                                   }))
                    return false;
                break;
            }
            default:
                break;
            }
        }
        else if (eType == EXmlNodeType::Text)
        {
            // Only the texts of these four elements are kept; the others are not copied.
            switch (eElement)
            {
            case EElement::CreationDate:
                reader.GetValue(&m_strCreationDate);
                break;
            case EElement::Vin:
                reader.GetValue(&m_strVIN);
                break;
            case EElement::Code:
            case EElement::Description:
            {
                if (!pDtc)
                    return false;
                reader.GetValue(eElement == EElement::Code ? &pDtc->m_strCode : &pDtc->m_strDescription);
                break;
            }
            default:
                break;
            }
        }
    }
    // End of input and broken XML alike end the document.
    return true;
}

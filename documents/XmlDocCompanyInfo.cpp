/*
 * Keeps the company record as a flat XML file and turns its logo between base64 text and PNG
 * bytes. Loading fills the text fields through XmlFlatRecord, after which TakeLoadedLogo decodes
 * and checks the logo; ToData goes the other way for both Save and Modify. The element's text
 * passes through m_strLogo, which is empty again once a load or a write is over, so only the PNG
 * bytes and their size last.
 */
#include "XmlDocCompanyInfo.h"

#include "PngCheck.h"
#include "XmlFlatRecord.h"

// Both lists hold addresses of this object's members, so they work only inside its non-static
// methods. This one serves writing without a logo.
#define KARVELLO_COMPANY_FIELDS                                                                              \
    {                                                                                                        \
        {u"Name", &m_strName}, {u"Person", &m_strPerson}, {u"ZipCode", &m_strZipCode},                       \
            {u"Address", &m_strAddress}, {u"Tel", &m_strTel}, {u"Fax", &m_strFax}, {u"EMail", &m_strEMail},  \
        {                                                                                                    \
            u"Tester", &m_strTester                                                                          \
        }                                                                                                    \
    }

// The eight fields and the optional logo after them.
#define KARVELLO_COMPANY_FIELDS_AND_LOGO                                                                     \
    {                                                                                                        \
        {u"Name", &m_strName}, {u"Person", &m_strPerson}, {u"ZipCode", &m_strZipCode},                       \
            {u"Address", &m_strAddress}, {u"Tel", &m_strTel}, {u"Fax", &m_strFax}, {u"EMail", &m_strEMail},  \
            {u"Tester", &m_strTester},                                                                       \
        {                                                                                                    \
            u"Logo", &m_strLogo, &m_nLogoLine                                                                \
        }                                                                                                    \
    }

static constexpr const char16_t* kRoot = u"CompanyInfo";

std::shared_ptr<const CXmlDocCompanyInfo> CXmlDocCompanyInfo::Snapshot() const
{
    // The copy constructor is private, so std::make_shared could not call it; new inside a member
    // can.
    return std::shared_ptr<const CXmlDocCompanyInfo>(new CXmlDocCompanyInfo(*this));
}

bool CXmlDocCompanyInfo::Load()
{
    const bool bOk = XmlFlatRecord::Load(m_strFilePath, kRoot, KARVELLO_COMPANY_FIELDS_AND_LOGO, &m_readEnd,
                                         &m_arrNotKept);
    // Runs after a failed load too, so a logo from before the load does not stay behind.
    TakeLoadedLogo();
    return bOk;
}

bool CXmlDocCompanyInfo::LoadData(const QByteArray& data)
{
    const bool bOk =
        XmlFlatRecord::LoadData(data, kRoot, KARVELLO_COMPANY_FIELDS_AND_LOGO, &m_readEnd, &m_arrNotKept);
    TakeLoadedLogo();
    return bOk;
}

bool CXmlDocCompanyInfo::MustKeep(const QByteArray& current)
{
    // A scratch document takes the bytes, and its LoadData decodes the logo too, so a logo that
    // would be dropped counts as a loss. The result of LoadData is not needed: where reading
    // stopped and what was not kept decide.
    CXmlDocCompanyInfo doc;
    doc.LoadData(current);
    return XmlFlatRecord::LosesData(current, doc.m_readEnd, doc.m_arrNotKept);
}

bool CXmlDocCompanyInfo::ToData(QByteArray* pData)
{
    if (!HasLogo())
        return XmlFlatRecord::Write(kRoot, KARVELLO_COMPANY_FIELDS, pData);
    // Write reads the text through the pointer in the field list, so it must be in place before
    // the call. Base64 makes 4 characters of 3 bytes: a PNG of 3000 bytes becomes 4000 characters
    // here.
    m_strLogo = QString::fromLatin1(m_arrLogoPng.toBase64());
    const bool bOk = XmlFlatRecord::Write(kRoot, KARVELLO_COMPANY_FIELDS_AND_LOGO, pData);
    m_strLogo.clear();
    return bOk;
}

bool CXmlDocCompanyInfo::Save()
{
    QByteArray data;
    // The order matters: SaveFileData is reached only when the path may be written and the whole
    // record has been built in memory.
    return FileMayBeWritten(m_strFilePath) && ToData(&data) && SaveFileData(m_strFilePath, data, MustKeep);
}

bool CXmlDocCompanyInfo::Modify(const std::function<bool(ERecordFile eFile)>& fnChange, int nLockWaitMs)
{
    // The change may name another file to start from: the path is taken now.
    const QString strPath = m_strFilePath;
    // The load step fills this very object, so fields set before the call can be replaced by the
    // file's; changes belong in fnChange.
    return XmlFlatRecord::Modify(
        strPath, [this](const QByteArray& data) { return LoadData(data); }, MustKeep, fnChange,
        [this](QByteArray* pData) { return ToData(pData); }, nLockWaitMs);
}

void CXmlDocCompanyInfo::TakeLoadedLogo()
{
    ClearLogo();
    if (!m_strLogo.isEmpty())
    {
        // Other writers may break base64 into lines; anything else that is not base64
        // makes the logo one that does not decode.
        QString strBase64 = m_strLogo;
        strBase64.removeIf([](QChar ch) { return ch.isSpace(); });
        // A character outside Latin-1 becomes '?' in toLatin1, which is not base64 either, so
        // decoding stops there as well.
        const auto decoded =
            QByteArray::fromBase64Encoding(strBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || !SetLogoPng(*decoded))
            m_arrNotKept.append(SXmlNotKept{QStringLiteral("Logo"), m_nLogoLine});
    }
    m_strLogo.clear();
}

bool CXmlDocCompanyInfo::SetLogoPng(const QByteArray& png)
{
    // The old logo goes first, so a refused PNG leaves none rather than the previous one.
    ClearLogo();
    // Read through whole, so that what is kept is what the report and the dialog can show.
    const std::optional<QSize> size = png.isEmpty() ? std::nullopt : CheckPng(png);
    if (!size)
        return false;
    m_arrLogoPng = png;
    m_sizeLogo = *size;
    return true;
}

void CXmlDocCompanyInfo::ClearLogo()
{
    m_arrLogoPng.clear();
    m_sizeLogo = QSize();
}

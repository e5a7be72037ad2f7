#include "XmlDocCompanyInfo.h"

#include "XmlFlatRecord.h"

#define KARVELLO_COMPANY_FIELDS                                                                              \
    {                                                                                                        \
        {u"Name", &m_strName}, {u"Person", &m_strPerson}, {u"ZipCode", &m_strZipCode},                       \
            {u"Address", &m_strAddress}, {u"Tel", &m_strTel}, {u"Fax", &m_strFax}, {u"EMail", &m_strEMail},  \
        {                                                                                                    \
            u"Tester", &m_strTester                                                                          \
        }                                                                                                    \
    }

static constexpr const char16_t* kRoot = u"CompanyInfo";

bool CXmlDocCompanyInfo::Load()
{
    return XmlFlatRecord::Load(m_strFilePath, kRoot, KARVELLO_COMPANY_FIELDS, &m_readEnd);
}

bool CXmlDocCompanyInfo::LoadData(const QByteArray& data)
{
    return XmlFlatRecord::LoadData(data, kRoot, KARVELLO_COMPANY_FIELDS, &m_readEnd);
}

bool CXmlDocCompanyInfo::Save()
{
    return XmlFlatRecord::Save(m_strFilePath, kRoot, KARVELLO_COMPANY_FIELDS);
}

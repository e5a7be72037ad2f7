#pragma once

#include <QByteArray>
#include <QString>

#include "XmlReader.h"

// The workshop's own company details, kept in "CompanyInfo.cix" beside the executable.
class CXmlDocCompanyInfo
{
public:
    CXmlDocCompanyInfo() = default;
    CXmlDocCompanyInfo(const CXmlDocCompanyInfo&) = delete;
    CXmlDocCompanyInfo& operator=(const CXmlDocCompanyInfo&) = delete;

    // True when the file at m_strFilePath held a "CompanyInfo" root.
    bool Load();
    bool LoadData(const QByteArray& data);
    // True when the whole file was written; otherwise the previous file is untouched.
    bool Save();

    QString m_strFilePath;
    QString m_strName;
    QString m_strPerson;
    QString m_strZipCode;
    QString m_strAddress;
    QString m_strTel;
    QString m_strFax;
    QString m_strEMail;
    QString m_strTester;

    // How the last load read the file: to its end, or where it stopped. A file that
    // stopped loses what follows the stop when saved over; Save keeps a copy of it.
    SXmlReadEnd m_readEnd;
};

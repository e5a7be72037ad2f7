#pragma once

#include <QByteArray>
#include <QSize>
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

    // The workshop's logo, kept in the file as a PNG in base64 after the eight fields and
    // written only when there is one. A logo that does not decode is dropped on loading;
    // the rest of the file loads as before. The document keeps the PNG's bytes and size
    // only, and needs no GUI library: the picture is decoded where it is shown or drawn,
    // and SetLogoImage and SetLogoFile (CompanyLogo.h) make a logo of an image.
    bool HasLogo() const { return !m_arrLogoPng.isEmpty(); }
    const QByteArray& LogoPng() const { return m_arrLogoPng; }
    // Width and height of the logo in pixels; empty without one.
    QSize LogoSize() const { return m_sizeLogo; }
    // Takes PNG bytes as they stand; false (and no logo) when they do not decode as PNG.
    bool SetLogoPng(const QByteArray& png);
    void ClearLogo();

    static constexpr int kMaxLogoSide = 1024;

private:
    void TakeLoadedLogo();

    QString m_strLogo; // the element's text while loading and saving
    QByteArray m_arrLogoPng;
    QSize m_sizeLogo;
};

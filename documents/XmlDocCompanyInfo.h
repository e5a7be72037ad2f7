#pragma once

#include <QByteArray>
#include <QImage>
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
    // the rest of the file loads as before.
    bool HasLogo() const { return !m_arrLogoPng.isEmpty(); }
    const QByteArray& LogoPng() const { return m_arrLogoPng; }
    // The decoded logo; the same object from one load or set to the next, so a PDF that
    // draws it on every page embeds it once.
    const QImage& LogoImage() const { return m_imgLogo; }
    // Takes PNG bytes as they stand; false (and no logo) when they do not decode as PNG.
    bool SetLogoPng(const QByteArray& png);
    // Takes any image, scaled down to at most kMaxLogoSide pixels on its longer side and
    // stored as PNG; false (and no logo) for a null image.
    bool SetLogoImage(const QImage& image);
    // The same from an image file (PNG, JPEG; turned as a photo says it was taken); false
    // (and no logo) with the reason when it is not a regular file or cannot be read.
    bool SetLogoFile(const QString& strPath, QString* pstrError = nullptr);
    void ClearLogo();

    static constexpr int kMaxLogoSide = 1024;

private:
    void TakeLoadedLogo();

    QString m_strLogo; // the element's text while loading and saving
    QByteArray m_arrLogoPng;
    QImage m_imgLogo;
};

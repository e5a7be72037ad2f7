#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include "FileSave.h"
#include "XmlFlatRecord.h"
#include "XmlReader.h"

#include <functional>
#include <memory>

// The workshop's own company details, kept in "CompanyInfo.cix" beside the executable.
class CXmlDocCompanyInfo
{
public:
    CXmlDocCompanyInfo() = default;
    CXmlDocCompanyInfo& operator=(const CXmlDocCompanyInfo&) = delete;

    // The document as it is now, for a report to be made of while this one may change
    // (the user edits the company); a plain copy is never made by accident.
    std::shared_ptr<const CXmlDocCompanyInfo> Snapshot() const;

    // True when the file at m_strFilePath held a "CompanyInfo" root.
    bool Load();
    bool LoadData(const QByteArray& data);
    // True when the whole file was written; otherwise the previous file is untouched. A
    // file there that holds what the save would lose (see m_arrNotKept) is kept as a
    // copy first.
    bool Save();
    // Loads the file and saves it again under one lock, so that no other save comes
    // between: the fields are loaded (as Load does) and fnChange, told what was found,
    // changes them or answers false to leave the file as it is. False when the file was
    // not saved (LastSaveReport: kSaveDeclined when fnChange said no).
    bool Modify(const std::function<bool(ERecordFile eFile)>& fnChange, int nLockWaitMs = kLockWaitMs);
    // True when a file holding current would lose something if saved over.
    static bool MustKeep(const QByteArray& current);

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
    // What the last load found that a save would not write back (a logo that does not
    // decode among them); each such file is kept as a copy before it is saved over.
    QList<SXmlNotKept> m_arrNotKept;

    // The workshop's logo, kept in the file as a PNG in base64 after the eight fields and
    // written only when there is one. A logo that does not decode is dropped on loading
    // (and noted in m_arrNotKept); the rest of the file loads as before. The document keeps the PNG's bytes
    // and size only, and needs no GUI library: the picture is decoded where it is shown or drawn, and
    // SetLogoImage and SetLogoFile (CompanyLogo.h) make a logo of an image.
    bool HasLogo() const { return !m_arrLogoPng.isEmpty(); }
    const QByteArray& LogoPng() const { return m_arrLogoPng; }
    // Width and height of the logo in pixels; empty without one.
    QSize LogoSize() const { return m_sizeLogo; }
    // Takes PNG bytes as they stand; false (and no logo) when they do not decode as PNG.
    bool SetLogoPng(const QByteArray& png);
    void ClearLogo();

    static constexpr int kMaxLogoSide = 1024;

private:
    CXmlDocCompanyInfo(const CXmlDocCompanyInfo&) = default;
    void TakeLoadedLogo();
    bool ToData(QByteArray* pData);

    QString m_strLogo; // the element's text while loading and saving
    qint64 m_nLogoLine = 0;
    QByteArray m_arrLogoPng;
    QSize m_sizeLogo;
};

#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "XmlReader.h"

// One fault code (diagnostic trouble code).
class CXmlDtc
{
public:
    qint32 m_nNo = 0;
    QString m_strType;
    QString m_strCode;
    QString m_strDescription;
};
// Lists of these grow by moving their bytes, not by copying each value.
Q_DECLARE_TYPEINFO(CXmlDtc, Q_RELOCATABLE_TYPE);

// One diagnosis within a system.
class CXmlDiagnosis
{
public:
    qint32 m_nNo = 0;
    qint32 m_nCount = 0;
    QList<CXmlDtc> m_arrDtc;
};
Q_DECLARE_TYPEINFO(CXmlDiagnosis, Q_RELOCATABLE_TYPE);

// One diagnosed system.
class CXmlSystem
{
public:
    QString m_strName;
    QList<CXmlDiagnosis> m_arrDiagnosis;
};
Q_DECLARE_TYPEINFO(CXmlSystem, Q_RELOCATABLE_TYPE);

// The diagnosis report file written by a diagnostic tester, as read by the program.
//
// The loader is lenient: it takes known elements wherever they stand, attaches each
// diagnosis to the system started last and each fault code to the diagnosis started
// last, and takes the end of readable XML (true end or syntax error) as the end of the
// document.
class CXmlDocDtc
{
public:
    explicit CXmlDocDtc(const QString& strFilePath = QString());
    CXmlDocDtc(const CXmlDocDtc&) = delete;
    CXmlDocDtc& operator=(const CXmlDocDtc&) = delete;

    // Reads the file at m_strFilePath; false when it cannot be opened, or when the XML
    // puts a diagnosis, fault code or fault code text where nothing can hold it. The bytes
    // read stay in m_arrFileData.
    bool Load();
    // Same rules, over bytes in memory (tests, fuzzing).
    bool LoadData(const QByteArray& data);

    // Number of diagnoses over all systems.
    qint32 CountDiagnoses() const;

    QString m_strFilePath;
    QString m_strCreationDate;
    QString m_strManufacturer;
    QString m_strVIN;
    QList<CXmlSystem> m_arrSystem;
    // How the last load read the file: to its end, or where it stopped.
    SXmlReadEnd m_readEnd;
    // The exact bytes the last load read: what was printed from is what the history
    // keeps, whatever became of the file since.
    QByteArray m_arrFileData;

private:
    void Clear();
    bool LoadFrom(class CXmlReader& reader);
};

// Signed decimal of an attribute: leading white space skipped, optional sign, then
// digits (ASCII and the other Unicode decimal digit blocks) up to the first other
// character; no digits give 0, and values beyond 32 bits give the nearest bound.
qint32 ParseXmlInteger(QStringView strValue);

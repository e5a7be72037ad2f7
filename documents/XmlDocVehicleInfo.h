#pragma once

#include <QByteArray>
#include <QString>

#include "FileSave.h"
#include "XmlFlatRecord.h"
#include "XmlReader.h"

#include <functional>

// The vehicle details of the main dialog, kept in ".vix" files.
class CXmlDocVehicleInfo
{
public:
    explicit CXmlDocVehicleInfo(const QString& strFilePath = QString()) : m_strFilePath(strFilePath) {}
    CXmlDocVehicleInfo(const CXmlDocVehicleInfo&) = delete;
    CXmlDocVehicleInfo& operator=(const CXmlDocVehicleInfo&) = delete;

    // True when the file held a "VehicleInfo" root.
    bool Load();
    bool LoadData(const QByteArray& data);
    // True when the whole file was written; otherwise the previous file is untouched. A
    // file there that holds what the save would lose (see m_arrNotKept) is kept as a
    // copy first.
    bool Save();
    // Loads and saves under one lock, with fnChange between: see CXmlDocCompanyInfo.
    bool Modify(const std::function<bool(ERecordFile eFile)>& fnChange, int nLockWaitMs = kLockWaitMs);
    // True when a file holding current would lose something if saved over.
    static bool MustKeep(const QByteArray& current);

    QString m_strFilePath;
    QString m_strCustomerName;
    QString m_strVehicleMaker;
    QString m_strVehicleName;
    QString m_strRegistrationNumber;
    QString m_strChassisNumber;
    QString m_strVehicleModel;

    // How the last load read the file: to its end, or where it stopped. A file that
    // stopped loses what follows the stop when saved over; Save keeps a copy of it.
    SXmlReadEnd m_readEnd;
    // What the last load found that a save would not write back.
    QList<SXmlNotKept> m_arrNotKept;
};

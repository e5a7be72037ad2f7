#pragma once

#include <QByteArray>
#include <QString>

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
    // True when the whole file was written; otherwise the previous file is untouched.
    bool Save();

    QString m_strFilePath;
    QString m_strCustomerName;
    QString m_strVehicleMaker;
    QString m_strVehicleName;
    QString m_strRegistrationNumber;
    QString m_strChassisNumber;
    QString m_strVehicleModel;
};

#pragma once

#include <QString>

// The six vehicle fields: what a vehicle file keeps, the report's vehicle block prints and
// the history records with an issued report. They pass between those as one value, so
// that none is left behind on the way.
struct SVehicleFields
{
    QString strCustomerName;
    QString strVehicleMaker;
    QString strVehicleName;
    QString strRegistrationNumber;
    QString strChassisNumber;
    QString strVehicleModel;
};

// The fields of a class that holds them as its members m_strCustomerName, ... (the
// vehicle file's document, the report state, the main dialog), and back.
template <class TRecord> SVehicleFields VehicleFieldsOf(const TRecord& record)
{
    return {record.m_strCustomerName,       record.m_strVehicleMaker,  record.m_strVehicleName,
            record.m_strRegistrationNumber, record.m_strChassisNumber, record.m_strVehicleModel};
}

template <class TRecord> void SetVehicleFields(TRecord* pRecord, const SVehicleFields& fields)
{
    pRecord->m_strCustomerName = fields.strCustomerName;
    pRecord->m_strVehicleMaker = fields.strVehicleMaker;
    pRecord->m_strVehicleName = fields.strVehicleName;
    pRecord->m_strRegistrationNumber = fields.strRegistrationNumber;
    pRecord->m_strChassisNumber = fields.strChassisNumber;
    pRecord->m_strVehicleModel = fields.strVehicleModel;
}

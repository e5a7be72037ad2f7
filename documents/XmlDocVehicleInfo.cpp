/*
 * Maps the vehicle details to a flat XML record through one table that loading and saving share,
 * so both use the same element names. The table expands inside each method, where the member
 * addresses are those of the current object, and its order is the element order in a saved file.
 */
#include "XmlDocVehicleInfo.h"

#include "XmlFlatRecord.h"

// "Chasis" is the element name that existing files carry.
#define KARVELLO_VEHICLE_FIELDS                                                                              \
    {                                                                                                        \
        {u"CustomerName", &m_strCustomerName}, {u"VehicleMaker", &m_strVehicleMaker},                        \
            {u"VehicleName", &m_strVehicleName}, {u"VehicleRegistrationNumber", &m_strRegistrationNumber},   \
            {u"VehicleChasisNumber", &m_strChassisNumber},                                                   \
        {                                                                                                    \
            u"VehicleModel", &m_strVehicleModel                                                              \
        }                                                                                                    \
    }

// Matched exactly, case included, against the outermost element; files saved under another name
// would no longer load.
static constexpr const char16_t* kRoot = u"VehicleInfo";

// The fields are emptied before the file is opened, so a failed open leaves them empty, not at
// their earlier values.
bool CXmlDocVehicleInfo::Load()
{
    return XmlFlatRecord::Load(m_strFilePath, kRoot, KARVELLO_VEHICLE_FIELDS, &m_readEnd);
}

bool CXmlDocVehicleInfo::LoadData(const QByteArray& data)
{
    return XmlFlatRecord::LoadData(data, kRoot, KARVELLO_VEHICLE_FIELDS, &m_readEnd);
}

// Leaves m_readEnd as the last load set it.
bool CXmlDocVehicleInfo::Save()
{
    return XmlFlatRecord::Save(m_strFilePath, kRoot, KARVELLO_VEHICLE_FIELDS);
}

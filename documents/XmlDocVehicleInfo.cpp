/*
 * Maps the six vehicle fields to the elements of a flat XML record and leaves reading, writing and
 * locking to XmlFlatRecord. One field list serves loading, saving and modifying, so an element is
 * read and written under the same name. MustKeep is handed to both ways of saving, to judge the
 * bytes of the file about to be replaced.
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

static constexpr const char16_t* kRoot = u"VehicleInfo";

bool CXmlDocVehicleInfo::Load()
{
    return XmlFlatRecord::Load(m_strFilePath, kRoot, KARVELLO_VEHICLE_FIELDS, &m_readEnd, &m_arrNotKept);
}

bool CXmlDocVehicleInfo::LoadData(const QByteArray& data)
{
    return XmlFlatRecord::LoadData(data, kRoot, KARVELLO_VEHICLE_FIELDS, &m_readEnd, &m_arrNotKept);
}

bool CXmlDocVehicleInfo::MustKeep(const QByteArray& current)
{
    // Parsed into a scratch document, as this is static and the caller's fields must stay as they
    // are.
    CXmlDocVehicleInfo doc;
    doc.LoadData(current);
    return XmlFlatRecord::LosesData(current, doc.m_readEnd, doc.m_arrNotKept);
}

bool CXmlDocVehicleInfo::Save()
{
    return XmlFlatRecord::Save(m_strFilePath, kRoot, KARVELLO_VEHICLE_FIELDS, MustKeep);
}

bool CXmlDocVehicleInfo::Modify(const std::function<bool(ERecordFile eFile)>& fnChange, int nLockWaitMs)
{
    // A copy, because fnChange may set m_strFilePath to another file while this one is being
    // modified.
    const QString strPath = m_strFilePath;
    // The write step runs on this object's members, so it saves what the load and then fnChange
    // left in them.
    return XmlFlatRecord::Modify(
        strPath, [this](const QByteArray& data) { return LoadData(data); }, MustKeep, fnChange,
        [this](QByteArray* pData) { return XmlFlatRecord::Write(kRoot, KARVELLO_VEHICLE_FIELDS, pData); },
        nLockWaitMs);
}

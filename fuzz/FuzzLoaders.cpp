// libFuzzer entry points for the three document loaders. Each binary is built with one
// of KARVELLO_FUZZ_DIAGNOSIS, KARVELLO_FUZZ_COMPANY or KARVELLO_FUZZ_VEHICLE defined.
#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"
#include "XmlDocVehicleInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(pData), qsizetype(nSize));
#if defined(KARVELLO_FUZZ_DIAGNOSIS)
    CXmlDocDtc doc;
    doc.LoadData(data);
    // Touch everything the report reads, so that a broken list shows under the sanitizers.
    qint64 nChars = doc.m_strCreationDate.size();
    for (const CXmlSystem& system : doc.m_arrSystem)
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
            for (const CXmlDtc& dtc : diagnosis.m_arrDtc)
                nChars += dtc.m_strCode.size() + dtc.m_strDescription.size();
    (void)nChars;
    (void)doc.CountDiagnoses();
#elif defined(KARVELLO_FUZZ_COMPANY)
    CXmlDocCompanyInfo doc;
    doc.LoadData(data);
#elif defined(KARVELLO_FUZZ_VEHICLE)
    CXmlDocVehicleInfo doc;
    doc.LoadData(data);
#else
#error "define which loader to fuzz"
#endif
    return 0;
}

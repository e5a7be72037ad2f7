#pragma once

#include "Comparison.h"
#include "VehicleFields.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"

#include <memory>

// What one report is made of, as the command that issues it found it: the vehicle
// fields, the diagnosis document with the bytes it was read from, the company
// information and the comparison, if one is shown. Made once and never changed
// afterwards, so that what is drawn, saved and recorded is one and the same; the
// documents are shared, not copied.
struct SReportInput
{
    SVehicleFields vehicle;
    std::shared_ptr<const CXmlDocDtc> pDiagDoc;
    std::shared_ptr<const CXmlDocCompanyInfo> pCompanyInfo;
    std::shared_ptr<const CComparison> pComparison;
};

// The company information of the input; an empty one where it has none.
inline const CXmlDocCompanyInfo& CompanyOf(const SReportInput& input)
{
    static const CXmlDocCompanyInfo kNone;
    return input.pCompanyInfo ? *input.pCompanyInfo : kNone;
}

#include "ReportState.h"

CReportState::CReportState() = default;
CReportState::~CReportState() = default;

QSize CReportState::QueryDisplayDpi() const
{
    return m_sizeDisplayDpi;
}

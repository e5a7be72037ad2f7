#pragma once

#include "DeviceCaps.h"
#include "ForwardingSurface.h"

#include <QPageLayout>

#include <cups/http.h>

#include <memory>

class CPainterSurface;

// The printer surface a CUPS job holds from the device onwards: the report is drawn on a
// PDF writer whose pages are whole sheets of the chosen paper, and the PDF is streamed to
// the job's open request as it is written. Until a job is attached it draws (and
// measures) on a PDF that goes nowhere, so a counting pass after a failed start still has
// real font metrics.
class CCupsJobSurface : public CForwardingSurface
{
public:
    CCupsJobSurface(const SDeviceCaps& caps, const QPageLayout& layout);
    ~CCupsJobSurface() override;
    CCupsJobSurface(const CCupsJobSurface&) = delete;
    CCupsJobSurface& operator=(const CCupsJobSurface&) = delete;

    // From now on the pages go to the document request open on pHttp.
    void AttachJob(http_t* pHttp, const QString& strTitle);
    // Starts the next sheet; the previous one goes to the job now.
    void NewPage();
    // Finishes the PDF; false when any of it failed to reach the job.
    bool Finish();
    // Stops sending: what is left goes nowhere.
    void Drop();
    // Whether any part of the PDF failed to reach the job.
    bool HasFailed() const;

private:
    class CJobDevice;
    struct SPdfPainter;

    // The surface drawn on now; the measuring PDF is made on first use.
    CDrawSurface* Inner() override;

    QPageLayout m_layout;
    std::unique_ptr<CJobDevice> m_pDevice;
    std::unique_ptr<SPdfPainter> m_pPdf;
    std::unique_ptr<CPainterSurface> m_pInner;
};

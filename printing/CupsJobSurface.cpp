#include "CupsJobSurface.h"

#include "PainterSurface.h"

#include <QByteArray>
#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>

#include <cups/cups.h>

// Hands the PDF to the open CUPS request; without a request (the measuring device before
// a job, or after it was given up) the bytes go nowhere. The PDF writer writes in many
// small pieces; they are gathered and sent in blocks, and at every page boundary.
class CCupsJobSurface::CJobDevice : public QIODevice
{
public:
    explicit CJobDevice(http_t* pHttp) : m_pHttp(pHttp) { open(QIODevice::WriteOnly); }

    bool HasFailed() const { return m_bFailed; }
    void Detach()
    {
        m_pHttp = nullptr;
        m_buffer.clear();
    }
    bool isSequential() const override { return true; }

    // Sends what was gathered; false once any send failed.
    bool Send()
    {
        if (!m_pHttp || m_bFailed || m_buffer.isEmpty())
            return !m_bFailed;
        // Only the returned status tells: on a dead scheduler the last error still says OK.
        if (cupsWriteRequestData(m_pHttp, m_buffer.constData(), static_cast<size_t>(m_buffer.size())) !=
            HTTP_STATUS_CONTINUE)
            m_bFailed = true;
        m_buffer.clear();
        return !m_bFailed;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* pData, qint64 nLen) override
    {
        if (!m_pHttp)
            return nLen;
        if (m_bFailed)
            return -1;
        m_buffer.append(pData, nLen);
        if (m_buffer.size() >= kBlockSize && !Send())
            return -1;
        return nLen;
    }

private:
    static constexpr qsizetype kBlockSize = 64 * 1024;
    http_t* m_pHttp;
    QByteArray m_buffer;
    bool m_bFailed = false;
};

// A painter on a PDF writer whose pages are whole sheets of the chosen paper, at the
// device's resolution.
struct CCupsJobSurface::SPdfPainter
{
    SPdfPainter(QIODevice* pDevice, const QPageLayout& layout, int nDpi, const QString& strTitle)
        : writer(pDevice)
    {
        writer.setResolution(nDpi);
        writer.setTitle(strTitle);
        writer.setCreator(QStringLiteral("Karvello"));
        writer.setPageLayout(layout);
        painter.begin(&writer);
    }
    QPdfWriter writer;
    QPainter painter;
};

CCupsJobSurface::CCupsJobSurface(const SDeviceCaps& caps, const QPageLayout& layout)
    : CForwardingSurface(caps), m_layout(layout)
{
}

CCupsJobSurface::~CCupsJobSurface() = default;

void CCupsJobSurface::AttachJob(http_t* pHttp, const QString& strTitle)
{
    m_pInner.reset();
    m_pPdf.reset();
    m_pDevice = std::make_unique<CJobDevice>(pHttp);
    m_pPdf = std::make_unique<SPdfPainter>(m_pDevice.get(), m_layout, m_caps.nLogPixelsX, strTitle);
    m_pInner = std::make_unique<CPainterSurface>(&m_pPdf->painter, m_caps);
}

void CCupsJobSurface::NewPage()
{
    if (m_pPdf)
        m_pPdf->writer.newPage();
    if (m_pDevice)
        m_pDevice->Send();
}

bool CCupsJobSurface::Finish()
{
    m_pInner.reset();
    if (m_pPdf)
        m_pPdf->painter.end();
    m_pPdf.reset();
    if (m_pDevice)
        m_pDevice->Send();
    return !HasFailed();
}

void CCupsJobSurface::Drop()
{
    if (m_pDevice)
        m_pDevice->Detach();
    Finish();
    m_pDevice.reset();
}

bool CCupsJobSurface::HasFailed() const
{
    return m_pDevice && m_pDevice->HasFailed();
}

CDrawSurface* CCupsJobSurface::Inner()
{
    if (!m_pInner)
    {
        m_pDevice = std::make_unique<CJobDevice>(nullptr);
        m_pPdf = std::make_unique<SPdfPainter>(m_pDevice.get(), m_layout, m_caps.nLogPixelsX, QString());
        m_pInner = std::make_unique<CPainterSurface>(&m_pPdf->painter, m_caps);
    }
    return m_pInner.get();
}

#include "WinPrintBackend.h"

#include "PrinterChooser.h"

namespace
{
QString NotSupported()
{
    return QStringLiteral("printing is not supported on this platform yet");
}
} // namespace

CWinPrintBackend::CWinPrintBackend(std::unique_ptr<CPrinterChooser> pChooser)
    : m_pChooser(std::move(pChooser))
{
}

CWinPrintBackend::CWinPrintBackend(const QString& strPrinter) : m_strPrinter(strPrinter) {}

CWinPrintBackend::~CWinPrintBackend() = default;

QString CWinPrintBackend::ResolveQueue(const QString& /*strPrinter*/, QString* pstrError)
{
    *pstrError = NotSupported();
    return QString();
}

QStringList CWinPrintBackend::ListQueues()
{
    return {};
}

void CWinPrintBackend::SetTimeout(int /*nSeconds*/) {}

QString CWinPrintBackend::LastError() const
{
    return m_strError;
}

int CWinPrintBackend::LastJobId() const
{
    return 0;
}

QString CWinPrintBackend::QueueName() const
{
    return m_strPrinter;
}

int CWinPrintBackend::CountPrinters()
{
    m_strError = NotSupported();
    return 0;
}

bool CWinPrintBackend::RunPrintDialog(bool* pbHasDevice)
{
    *pbHasDevice = false;
    m_strError = NotSupported();
    return false;
}

bool CWinPrintBackend::CanTransferBitmaps()
{
    return false;
}

CDrawSurface* CWinPrintBackend::GetSurface()
{
    return nullptr;
}

void CWinPrintBackend::ReleaseDevice() {}

int CWinPrintBackend::StartDoc(const QString& /*strDocName*/)
{
    m_strError = NotSupported();
    return 0;
}

void CWinPrintBackend::StartPage() {}

int CWinPrintBackend::EndPage()
{
    return 0;
}

bool CWinPrintBackend::EndDoc()
{
    return false;
}

void CWinPrintBackend::AbortDoc() {}

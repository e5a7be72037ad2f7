#pragma once

#include <QString>
#include <QStringList>

class QPainter;
class QPrinter;
// <windows.h>'s device context handle, without the header (whose MulDiv the report's own
// would meet).
typedef struct HDC__* HDC;

// How a job stands in the spooler's queue.
enum class EWinJobState
{
    kQueued,  // in the queue, being spooled or printed
    kDeleted, // still listed, marked as being deleted
    kGone,    // no longer in the queue: deleted, or (once the document ended) printed
    kUnknown, // the queue cannot be asked
};

// The spooler and device calls of a Windows print job, gathered so that a test can make
// any of them fail. The document and page brackets are Qt's: a QPainter on a QPrinter
// calls StartDoc and StartPage when it begins, EndPage and StartPage for a new page and
// EndPage and EndDoc when it ends.
class CWinSpooler
{
public:
    virtual ~CWinSpooler() = default;

    // Names of the local printers and printer connections (EnumPrintersW, level 5); false
    // when the listing failed.
    virtual bool ListPrinters(QStringList* parrNames);
    // The user's default printer (GetDefaultPrinterW); empty when there is none.
    virtual QString DefaultPrinter();

    // The device context the printer's engine draws on, for the printer and the device
    // mode set on it; null when it has none.
    virtual HDC PrinterDC(QPrinter& printer);
    virtual int GetDeviceCaps(HDC hDC, int nIndex);

    // StartDoc and the first StartPage; false when the spooler refused the job.
    virtual bool BeginDoc(QPainter& painter, QPrinter& printer);
    // EndPage of the page drawn, StartPage of the next; false when either failed.
    virtual bool NewPage(QPrinter& printer);
    // EndPage of the last page and EndDoc (Qt tells neither result).
    virtual void EndDoc(QPainter& painter);
    // Discards the open job (AbortDoc), then lets the painter go.
    virtual void AbortDoc(QPainter& painter, HDC hDC);

    // The newest job named strDocName in the printer's queue (EnumJobsW); 0 when none is
    // found or the queue cannot be listed.
    virtual int FindJob(const QString& strPrinter, const QString& strDocName);
    // The job's state (GetJobW).
    virtual EWinJobState JobState(const QString& strPrinter, int nJobId);
};

#pragma once

#include "ReportJob.h"

#include <QString>

#include <functional>
#include <memory>

class CBeforeFileChooser;
class CFileChooser;
class CHistoryStore;
class CMessageSink;
class QWidget;

// 比較...: the before file is chosen (an earlier scan of the vehicle from the history, or
// a file) and passes the print button's checks, as the after file did; the result is a
// new input, the report's with its comparison with the report's diagnosis file. The
// report it is given stays as it was.
class CPreviewCompareCommand
{
public:
    // What 比較... made: the compared input, null when there is none (cancelled, or the
    // before file refused, then said); and what the window says of a before file read
    // only part of the way (empty for one read to its end).
    struct SResult
    {
        std::shared_ptr<const SReportInput> pInput;
        QString strBeforeNote;
    };

    CPreviewCompareCommand();
    ~CPreviewCompareCommand();

    // pStore: the scan history to offer the vehicle's earlier scans from, or null.
    SResult Run(QWidget* pParent, const SReportJob& job, CHistoryStore* pStore, CFileChooser& files,
                CMessageSink& messages);

    // The input without its comparison: what 比較解除 shows. The input itself when it has
    // none.
    static std::shared_ptr<const SReportInput> WithoutComparison(std::shared_ptr<const SReportInput> pInput);

private:
    // Keeps the scans it wrote out for as long as the command lives (the preview's life).
    std::unique_ptr<CBeforeFileChooser> m_pBeforeChooser;
};

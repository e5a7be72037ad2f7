/*
 * Makes a new report input that also holds a comparison with a before file. Run chooses the file,
 * loads and checks it, then builds the comparison; a stage that fails returns an empty result, on
 * which the caller keeps what it shows. WithoutComparison goes the other way.
 */
#include "PreviewCompareCommand.h"

#include "CompareChooser.h"
#include "MessageSink.h"
#include "PrintCommand.h"
#include "StringTable.h"

CPreviewCompareCommand::CPreviewCompareCommand() = default;
// Defined here because the header only declares CBeforeFileChooser, and unique_ptr needs the whole
// type to delete it.
CPreviewCompareCommand::~CPreviewCompareCommand() = default;

CPreviewCompareCommand::SResult CPreviewCompareCommand::Run(QWidget* pParent, const SReportJob& job,
                                                            CHistoryStore* pStore, CFileChooser& files,
                                                            CMessageSink& messages)
{
    const SReportInput& after = *job.pInput;
    if (!after.pDiagDoc)
        return {};
    if (!m_pBeforeChooser)
        m_pBeforeChooser = std::make_unique<CBeforeFileChooser>();
    QString strPath;
    if (!m_pBeforeChooser->Choose(pParent, after, pStore, files, messages, &strPath))
        return {};

    // The message says that it is about the before file.
    std::unique_ptr<CXmlDocDtc> pBefore;
    // Zero means loaded; any other value is the string id of the reason.
    if (const int nMessage = LoadDiagnosisChecked(strPath, &pBefore); nMessage != 0)
    {
        messages.ShowFileMessage(StringId::MsgBeforeFile, nMessage);
        return {};
    }
    auto pComparison = std::make_shared<CComparison>();
    pComparison->Build(*pBefore, *after.pDiagDoc);
    pComparison->m_strBeforeFile = strPath;

    // The copy may bring along an earlier comparison, which the next line replaces.
    auto pInput = std::make_shared<SReportInput>(after);
    pInput->pComparison = std::move(pComparison);
    return {std::move(pInput), DiagnosisStopNote(*pBefore)};
}

std::shared_ptr<const SReportInput>
CPreviewCompareCommand::WithoutComparison(std::shared_ptr<const SReportInput> pInput)
{
    if (!pInput || !pInput->pComparison)
        return pInput;
    auto pReport = std::make_shared<SReportInput>(*pInput);
    // Only the copy lets go of the comparison; other holders of pInput keep theirs.
    pReport->pComparison.reset();
    return pReport;
}

/*
 * Runs the print command on the owner's state and takes from the shown report just its comparison,
 * passed on as it is.
 */
#include "PreviewPrintCommand.h"

#include "PrintCommand.h"

std::shared_ptr<const SReportInput> PrintShownReport(CReportState& state, const SReportInput& shown,
                                                     CPrintBackend& backend, CMessageSink& messages,
                                                     const QString& strToldNote)
{
    return RunPrintCommand(state, backend, messages, strToldNote, shown.pComparison);
}

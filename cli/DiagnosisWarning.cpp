/*
 * Prints a diagnosis file's stop note on stderr as "compare: warning: ", the file's label and the
 * note; without a command or label that part is left out.
 */
#include "DiagnosisWarning.h"

#include "Commands.h"
#include "PrintCommand.h"
#include "StringTable.h"

void WarnOfStoppedDiagnosis(const QString& strCommand, const CXmlDocDtc& doc, int nWhichId)
{
    const QString strNote = DiagnosisStopNote(doc);
    if (strNote.isEmpty())
        return;
    const QString strPrefix = strCommand.isEmpty() ? QString() : strCommand + QStringLiteral(": ");
    PrintError(strPrefix + QStringLiteral("warning: ") + (nWhichId != 0 ? LoadString(nWhichId) : QString()) +
               strNote);
}

#include "Commands.h"

int RunPrint(const QStringList&)
{
    PrintError(QStringLiteral("print: not available yet"));
    return 2;
}

#include "Commands.h"

int RunRender(const QStringList&)
{
    PrintError(QStringLiteral("render: not available yet"));
    return 2;
}

int RunLayout(const QStringList&)
{
    PrintError(QStringLiteral("layout: not available yet"));
    return 2;
}

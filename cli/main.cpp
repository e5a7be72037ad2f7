#include "Commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{
const char* const kUsage = "usage: karvello-report COMMAND [ARGS...]\n"
                           "\n"
                           "Commands:\n"
                           "  dump diagnosis|vehicle|company FILE   print a loaded document as JSON\n"
                           "\n"
                           "Run 'karvello-report COMMAND --help' for a command's options.\n";
} // namespace

void PrintError(const QString& strMessage)
{
    std::fprintf(stderr, "karvello-report: %s\n", strMessage.toLocal8Bit().constData());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arrArgs = QCoreApplication::arguments().mid(1);
    if (arrArgs.isEmpty())
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString strCommand = arrArgs.takeFirst();
    if (strCommand == u"--help" || strCommand == u"-h" || strCommand == u"help")
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (strCommand == u"dump")
        return RunDump(arrArgs);
    PrintError(QStringLiteral("unknown command '%1'").arg(strCommand));
    std::fputs(kUsage, stderr);
    return 2;
}

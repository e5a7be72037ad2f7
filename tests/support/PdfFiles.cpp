/*
 * Runs poppler's command-line tools and returns their standard output; a tool that cannot start
 * gives empty text, which PdfPages turns into -1.
 */
#include "PdfFiles.h"

#include "ProcessRun.h"

QString PdfText(const QString& strPdf, bool bLayout)
{
    QStringList arrArgs{strPdf, QStringLiteral("-")};
    if (bLayout)
        arrArgs.prepend(QStringLiteral("-layout"));
    return RunProcess(QStringLiteral("pdftotext"), arrArgs).strOut;
}

QString PdfInfo(const QString& strPdf)
{
    return RunProcess(QStringLiteral("pdfinfo"), {strPdf}).strOut;
}

int PdfPages(const QString& strPdf)
{
    // "Pages:" is six characters, so "Pages:   12" gives 12.
    for (const QString& strLine : PdfInfo(strPdf).split(u'\n'))
        if (strLine.startsWith(QStringLiteral("Pages:")))
            return strLine.mid(6).trimmed().toInt();
    return -1;
}

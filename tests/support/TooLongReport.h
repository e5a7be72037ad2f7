#pragma once

#include <QByteArray>
#include <QString>

// Files of a report with more pages than a page number can name, yet small on disk: a
// company block taller than the page leaves room for one table row per page, so a
// diagnosis of n fault codes makes a report of n + 1 pages (the first page has no row).

// A company information file whose name runs to 300 lines, each wide enough that even a
// surface that breaks only at the width wraps it past a page.
inline QByteArray MakePageFillingCompanyXml()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompanyInfo><Name>";
    for (int i = 0; i < 300; ++i)
        xml += "line line line line line line line line\n";
    xml += "</Name></CompanyInfo>\n";
    return xml;
}

// A diagnosis report file of one system with nDtcs fault codes of one short description.
inline QByteArray MakeManyCodesXml(int nDtcs)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Report><System name=\"A\">"
                     "<Diagnosis no=\"1\" count=\"1\">";
    xml.reserve(nDtcs * 64 + 256);
    for (int i = 1; i <= nDtcs; ++i)
        xml += "<DTC no=\"" + QByteArray::number(i) + "\"><Code>C" + QByteArray::number(i) +
               "</Code><Description>d</Description></DTC>";
    xml += "</Diagnosis></System></Report>\n";
    return xml;
}

/*
 * Writes the invented diagnosis as XML to stdout for a page count from 1 to 100000; other
 * arguments get the usage and status 2.
 */
#include "SampleReport.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int nPages = argc == 2 ? std::atoi(argv[1]) : 0;
    if (nPages < 1 || nPages > 100000)
    {
        std::fputs("usage: make-long-diagnosis PAGES > FILE.xml\n", stderr);
        return 2;
    }
    const QByteArray xml = LongDiagnosisXml(nPages);
    std::fwrite(xml.constData(), 1, static_cast<size_t>(xml.size()), stdout);
    return 0;
}

// Records COUNT issues of files of its own into the history at ADDRESS, as one seat does:
//   history_record_helper ADDRESS TAG COUNT
// Exit status 0 when every record was stored.
#include "HistoryStore.h"
#include "HistoryTestSupport.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString strTag = QString::fromLocal8Bit(argv[2]);
    const int nCount = QByteArray(argv[3]).toInt();
    CHistoryStore store;
    if (!store.Open(ParseHistoryAddress(QString::fromLocal8Bit(argv[1]), false)))
    {
        std::fprintf(stderr, "%s\n", store.LastError().toLocal8Bit().constData());
        return 1;
    }
    int nFailed = 0;
    for (int i = 0; i < nCount; ++i)
    {
        const QByteArray data = MakeDiagnosisXml(strTag + QString::number(i));
        if (!store.Record(MakeIssueFor(data, strTag + QString::number(i))))
        {
            std::fprintf(stderr, "%s\n", store.LastError().toLocal8Bit().constData());
            ++nFailed;
        }
    }
    return nFailed == 0 ? 0 : 1;
}

/*
 * Builds the invented long diagnosis in two forms, as a document in memory and as XML text. Both
 * come from one walk over the rows, ForEachRow, which hands its visitor the system, the code's
 * index within that system and the running row. Names, codes and descriptions are computed from
 * these numbers alone, so the same page count gives the same content in both forms. A change to
 * the walk or to the text helpers reaches both.
 */
#include "SampleReport.h"

#include <QXmlStreamWriter>

namespace
{
const char16_t* const kSystems[] = {u"エンジン", u"オートマチックトランスミッション",
                                    u"ABS/VSC",  u"エアバッグ(SRS)",
                                    u"エアコン", u"ボディ制御",
                                    u"メーター", u"ハイブリッドシステム"};
const char16_t* const kDescriptions[] = {
    u"エアフローメーター回路 範囲/性能異常",
    u"燃料系統 "
    u"リーン異常（バンク1）。吸気系のエア漏れ、インジェクターの詰まり、燃料ポンプの吐出圧低下が考えられます"
    u"。",
    u"ランダム/複数気筒失火検出",
    u"触媒システム効率 しきい値以下（バンク1）",
    u"左フロント車輪速センサー回路 "
    u"範囲/"
    u"性能異常。センサーとセンサーローターのすき間、ハーネスの断線や端子の腐食、ハブベアリングのがたを点検し"
    u"てください。",
    u"エンジンECUとの通信途絶",
    u"Intake air temperature sensor circuit high input, check the connector and the harness",
    u"ハイブリッドバッテリー電圧システム絶縁異常。高電圧回路の作業は有資格者が絶縁手袋を着用して行ってくださ"
    u"い。",
};
// Rows per page of the pattern below with the report font, found by laying it out.
constexpr int kRowsPerPage = 21;

template <typename FVisit> void ForEachRow(int nPages, FVisit visit)
{
    // Aims at the middle of the last page: 1 page gives 21 - 10 = 11 rows, 10 pages give 200. Zero
    // or a negative count still gives one row.
    const int nRows = std::max(1, nPages * kRowsPerPage - kRowsPerPage / 2);
    int nRow = 0;
    for (int nSystem = 0; nRow < nRows; ++nSystem)
    {
        // The row limit can cut the last system short: with 11 rows, system 0 gets its 8 codes and
        // system 1 only 3 of its 9.
        const int nCodes = 8 + nSystem % 7;
        for (int i = 0; i < nCodes && nRow < nRows; ++i, ++nRow)
            visit(nSystem, i, nRow);
    }
}

QString SystemName(int nSystem)
{
    // The number keeps repeated names apart: system 0 ends in 1, and system 8 has the same name
    // ending in 2.
    return QString::fromUtf16(kSystems[nSystem % 8]) + QStringLiteral(" %1").arg(nSystem / 8 + 1);
}
QString Code(int nRow)
{
    // Row 42 gives P0042; row 10000 starts again at P0000, so codes repeat in a very long
    // document.
    return QStringLiteral("P%1").arg(nRow % 10000, 4, 10, QLatin1Char('0'));
}
QString Description(int nRow)
{
    return QString::fromUtf16(kDescriptions[nRow % 8]) + QStringLiteral("（No.%1）").arg(nRow + 1);
}
} // namespace

std::unique_ptr<CXmlDocDtc> MakeLongDiagnosis(int nPages)
{
    auto pDoc = std::make_unique<CXmlDocDtc>();
    pDoc->m_strCreationDate = QStringLiteral("2024-11-08T14:32:05");
    ForEachRow(nPages,
               [&](int nSystem, int i, int nRow)
               {
                   // A system and its one diagnosis must be appended before the first code,
                   // because the back() calls below need both to exist.
                   if (i == 0)
                   {
                       CXmlSystem system;
                       system.m_strName = SystemName(nSystem);
                       system.m_arrDiagnosis.append(CXmlDiagnosis{});
                       pDoc->m_arrSystem.append(system);
                   }
                   CXmlDtc dtc;
                   dtc.m_nNo = i + 1;
                   dtc.m_strCode = Code(nRow);
                   dtc.m_strDescription = Description(nRow);
                   pDoc->m_arrSystem.back().m_arrDiagnosis.back().m_arrDtc.append(dtc);
               });
    return pDoc;
}

QByteArray LongDiagnosisXml(int nPages)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("Report"));
    writer.writeTextElement(QStringLiteral("CreationDate"), QStringLiteral("2024-11-08T14:32:05"));
    bool bOpen = false;
    ForEachRow(nPages,
               [&](int nSystem, int i, int nRow)
               {
                   if (i == 0)
                   {
                       // The first system has no earlier one to close.
                       if (bOpen)
                       {
                           writer.writeEndElement(); // Diagnosis
                           writer.writeEndElement(); // System
                       }
                       writer.writeStartElement(QStringLiteral("System"));
                       writer.writeAttribute(QStringLiteral("name"), SystemName(nSystem));
                       writer.writeStartElement(QStringLiteral("Diagnosis"));
                       writer.writeAttribute(QStringLiteral("no"), QStringLiteral("1"));
                       bOpen = true;
                   }
                   writer.writeStartElement(QStringLiteral("DTC"));
                   writer.writeAttribute(QStringLiteral("no"), QString::number(i + 1));
                   writer.writeTextElement(QStringLiteral("Code"), Code(nRow));
                   writer.writeTextElement(QStringLiteral("Description"), Description(nRow));
                   writer.writeEndElement();
               });
    // Closes what is still open: the last Diagnosis and System, and the Report root.
    writer.writeEndDocument();
    return xml;
}

/*
 * Runs the compare command of karvello-report as a child process and checks what comes back: exit
 * status, stdout, stderr and the files left behind. The scans are shared examples or small files
 * the test writes to a temporary folder. RunTool starts the program where its output is enough;
 * two tests drive QProcess directly, in a temporary working folder whose content they check
 * afterwards. Three exit statuses are told apart: 0 for a comparison made, 1 for a scan file that
 * fails its checks, 2 for wrong usage.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "PdfFiles.h"
#include "ToolRun.h"

namespace
{
// The file lives in the folder of dir, which is removed when dir is destroyed, so dir has to
// outlive the runs that read the file.
QString WriteFile(const QTemporaryDir& dir, const char* pszName, const QByteArray& data)
{
    const QString strPath = dir.filePath(QString::fromUtf8(pszName));
    QFile file(strPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return strPath;
}

TEST(CompareCommand, JsonHasTheShapeTheToolPromises)
{
    QTemporaryDir dir;
    // P0171 comes twice in this scan, the second time in small letters with a trailing space. The
    // two count as one, so the engine gives 2 codes and ABS 2, which makes the 4 expected for
    // before.
    const QString strBefore = WriteFile(dir, "before.xml", R"(<Report>
<CreationDate>2024-11-01T09:00:00</CreationDate>
<System name="エンジン"><Diagnosis no="1" count="3">
  <DTC no="1" type="current"><Code>P0171</Code><Description>リーン</Description></DTC>
  <DTC no="2" type="current"><Code>P0300</Code><Description>失火</Description></DTC>
  <DTC no="3" type="current"><Code>p0171 </Code><Description>重複</Description></DTC>
</Diagnosis></System>
<System name="ABS"><Diagnosis no="1" count="2">
  <DTC no="1" type="history"><Code>C1201</Code><Description>ABS記憶</Description></DTC>
  <DTC no="2" type="history"><Code>C1202</Code><Description>ABS記憶2</Description></DTC>
</Diagnosis></System>
<System name="エアバッグ"><Diagnosis no="1" count="0"/></System>
</Report>)");
    // ABS is named here without a Diagnosis, so its two codes cannot be called cleared and come
    // out unchecked. P0300 is gone from an engine that was diagnosed, so it is cleared. ABS stands
    // first here but second in the result, which keeps the order of the before file.
    const QString strAfter = WriteFile(dir, "after.xml", R"(<Report>
<CreationDate>2024-11-08T16:00:00</CreationDate>
<System name="ABS"/>
<System name="エンジン"><Diagnosis no="1" count="2">
  <DTC no="1" type="pending"><Code>P0171</Code><Description>リーン（再発）</Description></DTC>
  <DTC no="2" type="current"><Code>P0420</Code><Description>触媒</Description></DTC>
</Diagnosis></System>
</Report>)");

    const SProcessResult run = RunTool({"compare", strBefore, strAfter, "--json"});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(run.strOut.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.strOut.toStdString();

    // The counts add up by file: 1 cleared, 1 remaining and 2 unchecked are the 4 codes of before;
    // 1 remaining and 1 new are the 2 of after. P0171 takes its type and description from the
    // after scan, and within the engine the after codes come before the cleared one. エアバッグ has no
    // codes and is absent from the after scan, yet it is listed.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "ok": true,
        "before": {"creationDate": "2024-11-01T09:00:00", "codes": 4},
        "after": {"creationDate": "2024-11-08T16:00:00", "codes": 2},
        "counts": {"cleared": 1, "remaining": 1, "new": 1, "unchecked": 2},
        "systems": [
            {"name": "エンジン", "codes": [
                {"code": "P0171", "type": "pending", "description": "リーン（再発）", "status": "remaining"},
                {"code": "P0420", "type": "current", "description": "触媒", "status": "new"},
                {"code": "P0300", "type": "current", "description": "失火", "status": "cleared"}]},
            {"name": "ABS", "codes": [
                {"code": "C1201", "type": "history", "description": "ABS記憶", "status": "unchecked"},
                {"code": "C1202", "type": "history", "description": "ABS記憶2", "status": "unchecked"}]},
            {"name": "エアバッグ", "codes": []}
        ]})")
                                     .object();
    // Keys may come in any order, but arrays are compared in order, and a key too many fails the
    // test as well.
    EXPECT_EQ(json, expected) << run.strOut.toStdString();
}

TEST(CompareCommand, SaysWhichFileFailedItsChecks)
{
    QTemporaryDir dir;
    const QString strGood = Example("compare-after.xml");
    // No System of this file has a Diagnosis, so it can be opened but holds nothing to compare.
    const QString strNoDiagnosis = WriteFile(dir, "none.xml", "<Report><System name=\"A\"/></Report>");
    const QString strMissing = dir.filePath(QStringLiteral("absent.xml"));
    struct SCase
    {
        QStringList arrArgs;
        QString strError;
    };
    // An empty argument counts as a file given and ends with status 1; leaving the argument out is
    // wrong usage and ends with 2.
    const SCase arrCase[] = {
        {{"compare", "", strGood}, QStringLiteral("修理前の診断ファイルを指定してください。")},
        {{"compare", strMissing, strGood}, QStringLiteral("修理前の診断ファイルのオープンに失敗しました。")},
        {{"compare", strGood, strMissing}, QStringLiteral("修理後の診断ファイルのオープンに失敗しました。")},
        {{"compare", strGood, strNoDiagnosis},
         QStringLiteral("修理後の自己診断ファイルが選択されていません。")},
        // With --previous the after file is checked before the history is asked.
        {{"compare", "--previous", ""}, QStringLiteral("修理後の診断ファイルを指定してください。")},
        {{"compare", "--previous", strMissing},
         QStringLiteral("修理後の診断ファイルのオープンに失敗しました。")},
        {{"compare", "--previous", strNoDiagnosis},
         QStringLiteral("修理後の自己診断ファイルが選択されていません。")},
    };
    for (const SCase& test : arrCase)
    {
        SCOPED_TRACE(test.arrArgs.join(' ').toStdString());
        // Each failure is checked in both forms: with --json as an object on stdout with just
        // these two keys, without it as text on stderr, with stdout empty and no PDF made.
        const SProcessResult json = RunTool(test.arrArgs + QStringList{"--json"});
        EXPECT_EQ(json.nExit, 1);
        EXPECT_EQ(QJsonDocument::fromJson(json.strOut.toUtf8()).object(),
                  (QJsonObject{{"ok", false}, {"error", test.strError}}))
            << json.strOut.toStdString();

        const SProcessResult plain = RunTool(test.arrArgs + QStringList{"-o", dir.filePath("x.pdf")});
        EXPECT_EQ(plain.nExit, 1);
        EXPECT_TRUE(plain.strOut.isEmpty());
        EXPECT_TRUE(plain.strErr.contains(test.strError)) << plain.strErr.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("x.pdf")));
    }
}

// A missing file and options that would do nothing are wrong usage: exit status 2, the
// reason on stderr, nothing on stdout, not even with --json.
TEST(CompareCommand, WrongUsageIsRefusedBeforeAnyFileIsRead)
{
    QTemporaryDir dir;
    const QString strGood = Example("compare-after.xml");
    // The names a, b, c, v.vix and c.cix lead to no file in the working folder. A tool that opened
    // files first would complain about those and not give the text looked for here.
    const struct
    {
        QStringList arrArgs;
        const char* pszError;
    } kCases[] = {
        {{"compare"}, "修理前の診断ファイルを指定してください。"},
        {{"compare", "--json"}, "修理前の診断ファイルを指定してください。"},
        {{"compare", strGood}, "修理後の診断ファイルを指定してください。"},
        {{"compare", strGood, "--json"}, "修理後の診断ファイルを指定してください。"},
        {{"compare", "a", "b", "c"}, "two diagnosis files"},
        {{"compare", strGood, strGood, "--json", "--print"}, "--json"},
        {{"compare", strGood, strGood, "--json", "--landscape"}, "--json"},
        {{"compare", strGood, strGood, "--json", "--vehicle", "v.vix"}, "--json"},
        {{"compare", strGood, strGood, "--json", "--company", "c.cix"}, "--json"},
        {{"compare", strGood, strGood, "--json", "--dpi", "300"}, "dpi"},
        {{"compare", strGood, strGood, "--json", "--png-dpi", "100"}, "--png-dpi"},
        {{"compare", strGood, strGood, "--png-dpi", "100"}, "--png-dpi goes with --png"},
        {{"compare", strGood, strGood, "--printer", "q"}, "--printer"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.arrArgs.join(' ').toStdString());
        QProcess process;
        // The folder starts empty and is checked to be empty after the loop, so a refused call
        // that wrote an output under a default name would be noticed.
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(KARVELLO_REPORT_EXE), c.arrArgs);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        const QString strErr = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(strErr.startsWith(QStringLiteral("karvello-report: compare: "))) << strErr.toStdString();
        EXPECT_TRUE(strErr.contains(QString::fromUtf8(c.pszError))) << strErr.toStdString();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(CompareCommand, WritesTheComparisonPdfNamedAfterTheAfterFile)
{
    QTemporaryDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // No -o is given, so the PDF goes to the working folder, named after the second scan:
    // compare-after.xml gives compare-after-compare.pdf.
    process.start(QStringLiteral(KARVELLO_REPORT_EXE),
                  {"compare", Example("compare-before.xml"), Example("compare-after.xml"), "--vehicle",
                   Example("sample-vehicle.vix"), "--company", Example("CompanyInfo.cix"), "--png", "png"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput(), "1\n");

    const QString strPdf = dir.filePath(QStringLiteral("compare-after-compare.pdf"));
    ASSERT_TRUE(QFile::exists(strPdf));
    // The page images at 150 pixels per inch unless --png-dpi says otherwise.
    const QImage image(dir.filePath(QStringLiteral("png/page-1.png")));
    // An A4 page at 150 pixels per inch: 210 / 25.4 * 150 = 1240.2 and 297 / 25.4 * 150 = 1753.9,
    // rounded to 1240 and 1754. The image states its resolution per metre, and an inch is 0.0254
    // m, hence 5906.
    EXPECT_EQ(image.size(), QSize(1240, 1754));
    EXPECT_EQ(image.dotsPerMeterX(), qRound(150 / 0.0254));
    const QString strText = PdfText(strPdf);
    for (const char* pszExpected :
         {"【修理前後比較レポート】", "診断日 ： 2024/11/01 → 2024/11/08", "比較結果 ： 解消 3件", "残存 1件",
          "新規 0件", "未確認 0件", "状態", "残存", "解消", "C1201", "なし", "1 / 1"})
        EXPECT_TRUE(strText.contains(QString::fromUtf8(pszExpected))) << pszExpected << "\n"
                                                                      << strText.toStdString();
    EXPECT_FALSE(strText.contains(QStringLiteral("愛車診断レポート")));
}
} // namespace

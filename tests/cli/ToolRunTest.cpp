// karvello-report as a user runs it: what it writes where, and what reaches stderr.
#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "FileBytes.h"
#include "TooLongReport.h"
#include "ToolRun.h"

namespace
{
// A root shell, cron or CI: no XDG_RUNTIME_DIR.
SProcessPlace WithoutRuntimeDir(const QString& strWorkDir = QString())
{
    // Starts from the default SProcessPlace and changes two things, so a test can add settings of
    // its own to the result, as the print test does with CUPS_SERVER.
    SProcessPlace place;
    place.strWorkDir = strWorkDir;
    place.env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return place;
}

// Each run must exit with 0, leave stderr empty and print something on stdout. That holds for
// render too, although its results go to the PDF and the PNG folder.
TEST(ToolRun, SuccessfulRunsWriteNothingToStderrWithoutARuntimeFolder)
{
    // Declared before the argument lists because they embed its path. The folder and all that
    // render wrote there go away at the end of the test.
    QTemporaryDir dir;
    const QStringList arrRuns[] = {
        {QStringLiteral("render"), Example("sample-diagnosis.xml"), QStringLiteral("--vehicle"),
         Example("sample-vehicle.vix"), QStringLiteral("--company"), Example("CompanyInfo.cix"),
         QStringLiteral("-o"), dir.filePath(QStringLiteral("out.pdf")), QStringLiteral("--png"),
         dir.filePath(QStringLiteral("png")), QStringLiteral("--dpi"), QStringLiteral("72")},
        {QStringLiteral("layout"), Example("sample-diagnosis.xml"), QStringLiteral("--json")},
        {QStringLiteral("dump"), QStringLiteral("company"), Example("CompanyInfo.cix")},
        {QStringLiteral("--help")},
    };
    for (const QStringList& arrArgs : arrRuns)
    {
        // All runs share the same expectations below, so the trace is what tells which command
        // failed.
        SCOPED_TRACE(arrArgs.first().toStdString());
        const SProcessResult run = RunTool(arrArgs, WithoutRuntimeDir());
        EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
        EXPECT_EQ(run.strErr.toStdString(), "");
        EXPECT_FALSE(run.strOut.isEmpty());
    }
}

// A result that cannot reach stdout (here a full disk) fails the run: a script must not
// take a cut-off listing or file for the whole.
TEST(ToolRun, OutputThatCannotBeWrittenFails)
{
    // Each of these runs sends its result to stdout, --help included, so each one has to meet the
    // failing write.
    const QStringList arrRuns[] = {
        {QStringLiteral("layout"), Example("sample-diagnosis.xml"), QStringLiteral("--json")},
        {QStringLiteral("dump"), QStringLiteral("company"), Example("CompanyInfo.cix")},
        {QStringLiteral("compare"), Example("compare-before.xml"), Example("compare-after.xml"),
         QStringLiteral("--json")},
        {QStringLiteral("--help")},
    };
    for (const QStringList& arrArgs : arrRuns)
    {
        SCOPED_TRACE(arrArgs.first().toStdString());
        // QProcess is used directly here because the child's stdout has to be tied to a device.
        QProcess process;
        // On Linux /dev/full opens normally and fails each write with ENOSPC. With buffered output
        // the error may not show before the flush, so a tool that checks only its early writes
        // would still exit with 0.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(ReportToolPath(), arrArgs);
        // False means the tool did not start or ran longer than 60 seconds; the exit code would
        // then say nothing, so the test stops.
        ASSERT_TRUE(process.waitForFinished(60000));
        // Checked apart from the code, since exitCode() is not meaningful after a crash.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        // Only stdout was redirected, so stderr still arrives through the pipe.
        EXPECT_TRUE(
            QString::fromLocal8Bit(process.readAllStandardError()).contains(QStringLiteral("stdout")));
    }
}

// An output that names a file the report is read from, by any path, is refused and the
// file stays as it was.
TEST(ToolRun, OutputOverAFileTheReportIsReadFromIsRefused)
{
    // The runs aim their output at their own inputs, so they work on copies: a failing check must
    // not cost the shared examples.
    QTemporaryDir dir;
    const QString strDiag = dir.filePath(QStringLiteral("scan.xml"));
    const QString strVehicle = dir.filePath(QStringLiteral("car.vix"));
    const QString strCompany = dir.filePath(QStringLiteral("CompanyInfo.cix"));
    const QString strLink = dir.filePath(QStringLiteral("link.pdf"));
    for (const auto& [strCopy, pszExample] :
         {std::pair{strDiag, "sample-diagnosis.xml"}, std::pair{strVehicle, "sample-vehicle.vix"},
          std::pair{strCompany, "CompanyInfo.cix"}})
        ASSERT_TRUE(QFile::copy(Example(pszExample), strCopy));
    // The link's name and its .pdf ending give no hint of the vehicle file behind it; comparing
    // path strings would let this output through.
    ASSERT_TRUE(QFile::link(strVehicle, strLink));
    const QStringList arrFiles = {QStringLiteral("--vehicle"), strVehicle, QStringLiteral("--company"),
                                  strCompany};
    // In turn the output hits the diagnosis itself, the company file, the vehicle file through the
    // link, and the first of the two files compare reads.
    const QStringList arrRuns[] = {
        QStringList{QStringLiteral("render"), strDiag, QStringLiteral("-o"), strDiag} + arrFiles,
        QStringList{QStringLiteral("render"), strDiag, QStringLiteral("-o"), strCompany} + arrFiles,
        QStringList{QStringLiteral("render"), strDiag, QStringLiteral("-o"), strLink} + arrFiles,
        QStringList{QStringLiteral("compare"), strDiag, Example("compare-after.xml"), QStringLiteral("-o"),
                    strDiag},
    };
    for (const QStringList& arrArgs : arrRuns)
    {
        // Three of the four runs start with render, so the trace shows the whole command line.
        SCOPED_TRACE(arrArgs.join(u' ').toStdString());
        const SProcessResult run = RunTool(arrArgs);
        // Exit code 2 stands for a command line that is refused, as with no arguments at all; work
        // that fails on the way gives 1.
        EXPECT_EQ(run.nExit, 2) << run.strErr.toStdString();
        EXPECT_TRUE(run.strErr.contains(QStringLiteral("read from"))) << run.strErr.toStdString();
    }
    // Comparing the bytes after all runs also catches a tool that prints the refusal but has
    // already emptied or rewritten the file.
    for (const auto& [strCopy, pszExample] :
         {std::pair{strDiag, "sample-diagnosis.xml"}, std::pair{strVehicle, "sample-vehicle.vix"},
          std::pair{strCompany, "CompanyInfo.cix"}})
        EXPECT_EQ(ReadAll(strCopy), ReadAll(Example(pszExample))) << pszExample;
}

// Each command's help names the program and the command as a user types them, wherever
// the program was started from.
TEST(ToolRun, HelpUsageNamesTheCommand)
{
    for (const QStringList& arrCommand :
         {QStringList{"render"}, QStringList{"layout"}, QStringList{"print"}, QStringList{"compare"},
          QStringList{"mail"}, QStringList{"history", "list"}, QStringList{"history", "show"}})
    {
        const SProcessResult run = RunTool(arrCommand + QStringList{"--help"});
        EXPECT_EQ(run.nExit, 0);
        // The line must begin exactly so, for example "Usage: karvello-report history list
        // [options]". A usage line built from the path the program was started with would fail.
        EXPECT_TRUE(run.strOut.startsWith(QStringLiteral("Usage: karvello-report ") + arrCommand.join(u' ') +
                                          QStringLiteral(" [options]")))
            << run.strOut.section(u'\n', 0, 0).toStdString();
    }
}

// compare takes its long options after a single dash, --previous too.
TEST(ToolRun, ComparePreviousAfterOneDashSaysWhatIsMissing)
{
    QTemporaryDir dir;
    SProcessPlace place;
    // An empty data folder keeps the history of whoever runs the tests out of the result; the next
    // line does the same for KARVELLO_HISTORY.
    place.env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    place.env.remove(QStringLiteral("KARVELLO_HISTORY"));
    // A parser that took -previous for a bundle of one-letter options would complain about those,
    // so both spellings must lead to the same message.
    for (const char* pszOption : {"--previous", "-previous"})
    {
        const SProcessResult run = RunTool({QStringLiteral("compare"), Example("compare-after.xml"),
                                            QString::fromLatin1(pszOption), QStringLiteral("--json")},
                                           place);
        EXPECT_EQ(run.nExit, 1) << pszOption;
        EXPECT_TRUE(run.strErr.contains(LoadString(StringId::MsgHistoryNoPrevious)))
            << pszOption << ": " << run.strErr.toStdString();
    }
}

// Without --output the PDF takes the diagnosis file's whole name, less only its ".xml".
TEST(ToolRun, RenderNamesItsPdfAfterTheWholeDiagnosisName)
{
    QTemporaryDir dir;
    // "my.car" has no .xml to drop and gets .pdf added, "2024.05.01.xml" loses only its last part,
    // and "Upper.XML" shows that case does not matter.
    const struct
    {
        const char* pszDiag;
        const char* pszPdf;
    } kCases[] = {
        {"my.car", "my.car.pdf"},
        {"2024.05.01.xml", "2024.05.01.pdf"},
        {"Upper.XML", "Upper.pdf"},
        {"old.pdf", "old.pdf.pdf"}, // never over the file it was made from
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszDiag);
        const QString strDiag = dir.filePath(QString::fromUtf8(c.pszDiag));
        ASSERT_TRUE(QFile::copy(Example("sample-diagnosis.xml"), strDiag));
        // The diagnosis is given by bare name with the folder as working directory, so the PDF is
        // expected beside it.
        const SProcessResult run =
            RunTool({QStringLiteral("render"), QString::fromUtf8(c.pszDiag)}, WithoutRuntimeDir(dir.path()));
        ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8(c.pszPdf))));
        // The source must still start as XML; a PDF written over it would start with "%PDF-".
        QFile diag(strDiag);
        ASSERT_TRUE(diag.open(QIODevice::ReadOnly));
        EXPECT_TRUE(diag.read(5).startsWith("<?xml"));
    }
    // This is the name "my.car" would give if ".car" were cut off as an extension.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("my.pdf"))));
}

// The print button's checks come before any queue is looked for: they hold with no print
// system at all.
TEST(ToolRun, PrintChecksTheDiagnosisFileBeforeTheQueue)
{
    QTemporaryDir dir;
    const QString strNoDiagnosis = dir.filePath(QStringLiteral("empty.xml"));
    QFile file(strNoDiagnosis);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Well-formed, with a system but no Diagnosis in it, so the file opens and the complaint is
    // about its content.
    file.write("<Report><System name=\"A\"/></Report>");
    file.close();

    SProcessPlace place = WithoutRuntimeDir();
    place.env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:1")); // nobody there
    // An empty file name and no file name share a message but differ in exit code, 1 against 2,
    // and only the second points to the help. The last row also names an unknown queue, yet the
    // message must be about the diagnosis.
    const struct
    {
        QStringList arrArgs;
        int nMessage;
        int nExit;
        QString strAfter; // what stderr says after the message
    } kCases[] = {
        {{QString()}, StringId::MsgNoDiagFile, 1, ""},
        {{}, StringId::MsgNoDiagFile, 2, " (see 'karvello-report print --help')"},
        {{dir.filePath(QStringLiteral("missing.xml"))},
         StringId::MsgDiagOpenFailed,
         1,
         " (" + dir.filePath(QStringLiteral("missing.xml")) + ": " +
             QString::fromLocal8Bit(std::strerror(ENOENT)) + ")"},
        {{strNoDiagnosis, QStringLiteral("--printer"), QStringLiteral("no-such-queue")},
         StringId::MsgNoDiagnosis,
         1,
         ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.arrArgs.join(u' ').toStdString());
        const SProcessResult run = RunTool(QStringList{QStringLiteral("print")} + c.arrArgs, place);
        EXPECT_EQ(run.nExit, c.nExit);
        // Stderr is compared whole, so a further line, say about the unreachable print server,
        // fails the test too.
        EXPECT_EQ(run.strErr.toStdString(),
                  (QStringLiteral("karvello-report: print: ") + LoadString(c.nMessage) + c.strAfter + u'\n')
                      .toStdString());
        EXPECT_TRUE(run.strOut.isEmpty());
    }
}

// A report of more pages than a page number can name fails whole, and says why.
TEST(ToolRun, ReportOfTooManyPagesFailsClearly)
{
    QTemporaryDir dir;
    const QString strDiag = dir.filePath(QStringLiteral("long.xml"));
    const QString strCompany = dir.filePath(QStringLiteral("tall.cix"));
    for (const auto& [strPath, data] :
         {std::pair{strDiag, MakeManyCodesXml(65535)}, std::pair{strCompany, MakePageFillingCompanyXml()}})
    {
        // The file object ends with each pass of the loop, which flushes and closes it before the
        // tool reads it.
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    const QString strPdf = dir.filePath(QStringLiteral("long.pdf"));
    const QStringList arrRuns[] = {
        {QStringLiteral("render"), strDiag, QStringLiteral("--company"), strCompany, QStringLiteral("-o"),
         strPdf},
        {QStringLiteral("layout"), strDiag, QStringLiteral("--company"), strCompany,
         QStringLiteral("--json")},
        {QStringLiteral("compare"), strDiag, strDiag, QStringLiteral("--company"), strCompany,
         QStringLiteral("-o"), strPdf},
    };
    for (const QStringList& arrArgs : arrRuns)
    {
        SCOPED_TRACE(arrArgs.first().toStdString());
        const SProcessResult run = RunTool(arrArgs, WithoutRuntimeDir(), 300000);
        EXPECT_EQ(run.nExit, 1);
        EXPECT_TRUE(run.strErr.startsWith(QStringLiteral("karvello-report: ") + arrArgs.first() + u':'));
        EXPECT_TRUE(run.strErr.contains(LoadString(StringId::MsgTooManyPages))) << run.strErr.toStdString();
        // For layout this means that no part of the listing went out before the failure was known.
        EXPECT_TRUE(run.strOut.isEmpty());
    }
    // entryList sorts by name, so the two inputs come in this order. Render and compare were both
    // told to write long.pdf, and neither may leave it, even in part.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("long.xml"), QStringLiteral("tall.cix")}));
}

TEST(ToolRun, UsageListsEveryCommand)
{
    // Without arguments the usage is an error and goes to stderr with 2, whereas --help prints to
    // stdout and gives 0.
    const SProcessResult run = RunTool({});
    EXPECT_EQ(run.nExit, 2);
    for (const char* pszCommand : {"render DIAG.xml", "layout DIAG.xml", "print DIAG.xml", "dump "})
        EXPECT_TRUE(run.strErr.contains(QString::fromUtf8(pszCommand))) << pszCommand;
}
} // namespace

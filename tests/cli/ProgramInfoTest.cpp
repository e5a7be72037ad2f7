// What the programs say about themselves: --version, the manual page against --help, and
// which company file karvello-report takes when none is named.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

#include "KarvelloVersion.h"
#include "ScopedEnv.h"
#include "ToolRun.h"

namespace
{
QString ReadText(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

using OptionSet = QSet<QString>;

// The names in order, for a readable failure.
std::string Names(OptionSet options)
{
    // The help options are documented once, for the program, not per command.
    options.remove(QStringLiteral("help"));
    options.remove(QStringLiteral("help-all"));
    QStringList arrNames(options.cbegin(), options.cend());
    arrNames.sort();
    return arrNames.join(u' ').toStdString();
}

// Long option names of a --help text: "--name" before the description on the option
// lines of Qt's help; with bAnyLine, anywhere on every line.
OptionSet HelpOptions(const QString& strHelp, bool bAnyLine = false)
{
    static const QRegularExpression reOption(QStringLiteral("--([a-z][a-z-]*)"));
    OptionSet options;
    for (const QString& strLine : strHelp.split(u'\n'))
    {
        if (!bAnyLine && !strLine.trimmed().startsWith(u'-'))
            continue;
        const QString strPart = bAnyLine ? strLine : strLine.trimmed().section(QStringLiteral("  "), 0, 0);
        for (const auto& match : reOption.globalMatch(strPart))
            options.insert(match.captured(1));
    }
    return options;
}

// The manual page as sections (.SH and .SS titles) with the long options that the
// section's .TP entries define.
struct SManPage
{
    QMap<QString, OptionSet> mapSections;
    QMap<QString, QString> mapText;
    QSet<QString> setCommands; // the subsections of COMMANDS
};

SManPage ParseManPage(const QString& strText)
{
    static const QRegularExpression reOption(QStringLiteral("\\\\-\\\\-([a-z][a-z\\\\-]*)"));
    SManPage page;
    QString strSection;
    QString strChapter;
    bool bAfterTp = false;
    for (const QString& strLine : strText.split(u'\n'))
    {
        if (strLine.startsWith(QStringLiteral(".SH ")) || strLine.startsWith(QStringLiteral(".SS ")))
        {
            strSection = strLine.mid(4).remove(u'"');
            page.mapSections[strSection];
            if (strLine.startsWith(QStringLiteral(".SH ")))
                strChapter = strSection;
            else if (strChapter == QStringLiteral("COMMANDS") &&
                     strSection != QStringLiteral("Report options"))
                page.setCommands.insert(strSection);
            continue;
        }
        page.mapText[strSection] += strLine + u'\n';
        if (bAfterTp)
        {
            for (const auto& match : reOption.globalMatch(strLine))
                page.mapSections[strSection].insert(match.captured(1).remove(u'\\'));
        }
        bAfterTp = strLine == QStringLiteral(".TP");
    }
    return page;
}
} // namespace

TEST(ProgramInfo, VersionOfBothPrograms)
{
    const SProcessResult report = RunTool({"--version"});
    EXPECT_EQ(report.nExit, 0);
    EXPECT_EQ(report.strOut, QStringLiteral("karvello-report " KARVELLO_VERSION "\n"));
    // The build number is the last of four parts.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(QStringLiteral(KARVELLO_VERSION))
                    .hasMatch())
        << KARVELLO_VERSION;
}

#ifdef KARVELLO_DESKTOP_EXE
// Without any display, as from a terminal on a server: the answers come, not Qt's abort
// for a missing platform plug-in.
TEST(ProgramInfo, DesktopProgramAnswersHelpAndVersionWithoutADisplay)
{
    const CScopedEnv noDisplay("DISPLAY", QByteArray());
    const CScopedEnv noWayland("WAYLAND_DISPLAY", QByteArray());
    const CScopedEnv noPlatform("QT_QPA_PLATFORM", QByteArray());
    const struct
    {
        const char* pszOption;
        const char* pszStart;
    } arrCases[] = {
        {"--version", "Karvello " KARVELLO_VERSION "\n"},
        {"--help", "usage: Karvello [--help] [--version]\n"},
        {"-h", "usage: Karvello [--help] [--version]\n"},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszOption);
        const SProcessResult desktop =
            RunProcess(QStringLiteral(KARVELLO_DESKTOP_EXE), {QString::fromUtf8(c.pszOption)}, 30000);
        EXPECT_EQ(desktop.nExit, 0) << desktop.strErr.toStdString();
        EXPECT_TRUE(desktop.strOut.startsWith(QString::fromUtf8(c.pszStart))) << desktop.strOut.toStdString();
        EXPECT_TRUE(desktop.strErr.isEmpty()) << desktop.strErr.toStdString();
    }
    // The manual page documents each option that --help shows.
    const SProcessResult help = RunProcess(QStringLiteral(KARVELLO_DESKTOP_EXE), {"--help"}, 30000);
    const SManPage page = ParseManPage(ReadText(QStringLiteral(KARVELLO_DESKTOP_MAN_PAGE)));
    EXPECT_EQ(Names(HelpOptions(help.strOut)), Names(page.mapSections.value(QStringLiteral("OPTIONS"))));
}
#endif

#ifdef KARVELLO_DESKTOP_EXE
// Whether nSignal is in the process's signal set pszSet of /proc ("SigCgt:" caught, its
// handler in place; "SigIgn:" ignored).
bool SignalIn(qint64 nPid, const char* pszSet, int nSignal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(nPid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
    {
        if (line.startsWith(pszSet))
            return (line.mid(qsizetype(std::strlen(pszSet))).trimmed().toULongLong(nullptr, 16) >>
                    (nSignal - 1)) &
                   1;
    }
    return false;
}

bool CatchesSignal(qint64 nPid, int nSignal)
{
    return SignalIn(nPid, "SigCgt:", nSignal);
}

// Starts the desktop program without a display, its files in dir, and waits (30 s at
// most) until it catches nSignal, which it does once it is up; whether it does.
bool StartDesktop(QProcess& desktop, const QTemporaryDir& dir, int nSignal)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* pszName : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
        env.insert(QString::fromLatin1(pszName), dir.path());
    desktop.setProcessEnvironment(env);
    desktop.start(QStringLiteral(KARVELLO_DESKTOP_EXE), {});
    if (!desktop.waitForStarted())
        return false;
    QElapsedTimer started;
    started.start();
    while (!CatchesSignal(desktop.processId(), nSignal) && started.elapsed() < 30000)
        QThread::msleep(20);
    return CatchesSignal(desktop.processId(), nSignal);
}

// Under a file size limit (ulimit -f) a save of the desktop program fails as on a full
// disk: the signal that would end it there is ignored, as in karvello-report.
TEST(ProgramInfo, BothProgramsOutliveAFileSizeLimit)
{
    QTemporaryDir dir;
    QProcess desktop;
    ASSERT_TRUE(StartDesktop(desktop, dir, SIGTERM));
    EXPECT_TRUE(SignalIn(desktop.processId(), "SigIgn:", SIGXFSZ));
    ::kill(static_cast<pid_t>(desktop.processId()), SIGTERM);
    ASSERT_TRUE(desktop.waitForFinished(30000));

    // The report tool, past the limit in a save: told, not killed.
    const QString strFile = dir.filePath(QStringLiteral("c.cix"));
    QProcess report;
    report.setChildProcessModifier(
        []
        {
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    report.start(ReportToolPath(), {QStringLiteral("set"), QStringLiteral("company"), strFile,
                                    QStringLiteral("Name=") + QString(4096, u'x')});
    ASSERT_TRUE(report.waitForFinished(30000));
    EXPECT_EQ(report.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(report.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(strFile));
}

// Logout, shutdown, a closed terminal or Ctrl-C end the desktop program as 終了 does, so
// that what it keeps for the run is removed, not as a killed process.
TEST(ProgramInfo, DesktopProgramEndsNormallyWhenAskedToStop)
{
    for (const int nSignal : {SIGTERM, SIGHUP, SIGINT})
    {
        SCOPED_TRACE(nSignal);
        QTemporaryDir dir;
        QProcess desktop;
        ASSERT_TRUE(StartDesktop(desktop, dir, nSignal));
        ::kill(static_cast<pid_t>(desktop.processId()), nSignal);
        ASSERT_TRUE(desktop.waitForFinished(30000));
        EXPECT_EQ(desktop.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(desktop.exitCode(), 0);
    }
}
#endif

#ifdef KARVELLO_DESKTOP_EXE
// An administrator finds in Karvello(1) each file the program keeps and each setting it
// reads, and the page formats without a warning (as lintian reads it).
TEST(ProgramInfo, DesktopManualPageNamesWhatTheProgramKeeps)
{
    const QString strPage = QStringLiteral(KARVELLO_DESKTOP_MAN_PAGE);
    const SManPage page = ParseManPage(ReadText(strPage));
    const QString strFiles = page.mapText.value(QStringLiteral("FILES"));
    for (const char* pszName : {"CompanyInfo.cix", "history.sqlite", "outbox", "karvello.conf", ".damaged"})
        EXPECT_TRUE(strFiles.contains(QString::fromUtf8(pszName))) << pszName;
    EXPECT_TRUE(
        page.mapText.value(QStringLiteral("ENVIRONMENT")).contains(QStringLiteral("KARVELLO_HISTORY")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANROFFSEQ"), QString());
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    QProcess man;
    man.setProcessEnvironment(env);
    man.start(QStringLiteral("man"), {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", strPage});
    ASSERT_TRUE(man.waitForFinished(30000));
    EXPECT_EQ(man.exitCode(), 0);
    EXPECT_EQ(man.readAllStandardError(), QByteArray());
}
#endif

// The manual page is written by hand from --help: every command and option that --help
// shows has its entry, and the page names nothing that --help does not.
TEST(ProgramInfo, ManualPageFollowsTheHelp)
{
    const SManPage page = ParseManPage(ReadText(QStringLiteral(KARVELLO_MAN_PAGE)));
    ASSERT_FALSE(page.mapSections.isEmpty());
    EXPECT_TRUE(page.mapText.value(QString()).contains(QStringLiteral("\"Karvello " KARVELLO_VERSION "\"")))
        << "the .TH line names the program's version";

    const SProcessResult usage = RunTool({"--help"});
    ASSERT_EQ(usage.nExit, 0);
    // The commands' lines name the commands; the other lines the program's own options.
    QStringList arrCommands;
    QString strOwnLines;
    bool bInCommands = false;
    for (const QString& strLine : usage.strOut.split(u'\n'))
    {
        if (strLine == QStringLiteral("Commands:"))
            bInCommands = true;
        else if (strLine.trimmed().isEmpty())
            bInCommands = false;
        else if (bInCommands)
            arrCommands.append(strLine.trimmed().section(u' ', 0, 0));
        else
            strOwnLines += strLine + u'\n';
    }
    ASSERT_FALSE(arrCommands.isEmpty());
    EXPECT_EQ(Names(HelpOptions(strOwnLines, true)),
              Names(page.mapSections.value(QStringLiteral("OPTIONS"))));
    EXPECT_TRUE(page.mapSections.value(QStringLiteral("OPTIONS")).contains(QStringLiteral("version")));

    const OptionSet reportOptions = page.mapSections.value(QStringLiteral("Report options"));
    EXPECT_FALSE(reportOptions.isEmpty());
    EXPECT_EQ(page.setCommands, QSet<QString>(arrCommands.cbegin(), arrCommands.cend()));

    for (const QString& strCommand : arrCommands)
    {
        SCOPED_TRACE(strCommand.toStdString());
        const SProcessResult help = RunTool({strCommand, "--help"});
        EXPECT_EQ(help.nExit, 0);
        OptionSet documented = page.mapSections.value(strCommand);
        if (page.mapText.value(strCommand).contains(QStringLiteral("report options")))
            documented += reportOptions;
        EXPECT_EQ(Names(HelpOptions(help.strOut)), Names(documented)) << help.strOut.toStdString();
    }
}

// Without --company the tool reads the file the desktop program would: the user's own for
// an installed program, whose folder cannot be written, and the named file over any.
TEST(ProgramInfo, ReportTakesTheDesktopProgramsCompanyFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strBin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(strBin));
    const QString strTool = strBin + QStringLiteral("/karvello-report");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KARVELLO_REPORT_EXE), strTool));
    const auto Company = [](const QString& strPath, const char* pszName)
    {
        QDir().mkpath(QFileInfo(strPath).absolutePath());
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<CompanyInfo><Name>") + pszName + "</Name></CompanyInfo>");
    };
    Company(strBin + QStringLiteral("/CompanyInfo.cix"), "Site Garage");
    const QString strNamed = dir.filePath(QStringLiteral("named.cix"));
    Company(strNamed, "Named Garage");
    const CScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const CScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));

    const struct
    {
        const char* pszCase;
        bool bReadOnly;
        bool bUserFile;
        bool bNamed;
        const char* pszExpected;
    } arrCases[] = {
        {"portable folder", false, true, false, "Site Garage"},
        {"installed, no own file yet", true, false, false, "Site Garage"},
        {"installed, own file", true, true, false, "User Garage"},
        {"named file", true, true, true, "Named Garage"},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszCase);
        const QString strUser = dir.filePath(QStringLiteral("config/karvello/CompanyInfo.cix"));
        QFile::remove(strUser);
        if (c.bUserFile)
            Company(strUser, "User Garage");
        ASSERT_EQ(::chmod(QFile::encodeName(strBin).constData(), c.bReadOnly ? 0555 : 0755), 0);
        QStringList arrArgs{"layout", KARVELLO_EXAMPLES "/sample-diagnosis.xml", "--json", "--fixed-metrics"};
        if (c.bNamed)
            arrArgs << "--company" << strNamed;
        const SProcessResult run = RunProcess(strTool, arrArgs, 30000);
        EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
        EXPECT_TRUE(run.strOut.contains(QString::fromUtf8(c.pszExpected)));
        // The program's own file may be missing; only a named one is worth a warning.
        EXPECT_FALSE(run.strErr.contains(QStringLiteral("company file"))) << run.strErr.toStdString();
    }
    ::chmod(QFile::encodeName(strBin).constData(), 0755);
}

// A build installed into a home (cmake --install --prefix ~/.local, as the README offers)
// and the build folder's own tool count as installed: `set company --user` writes the
// user's file and the next report prints it, where they used to read a file beside
// themselves that nobody had written.
TEST(ProgramInfo, HomeInstallAndBuildFolderReadTheUsersOwnCompanyFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strPrefix = dir.filePath(QStringLiteral(".local"));
    const SProcessResult install = RunProcess(
        QStringLiteral(KARVELLO_CMAKE), {"--install", KARVELLO_BUILD_TREE, "--prefix", strPrefix}, 120000);
    ASSERT_EQ(install.nExit, 0) << install.strErr.toStdString();
    const CScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const CScopedEnv site("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("site"))));
    const CScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));

    for (const QString& strTool :
         {strPrefix + QStringLiteral("/bin/karvello-report"), QStringLiteral(KARVELLO_REPORT_EXE)})
    {
        SCOPED_TRACE(strTool.toStdString());
        QFile::remove(dir.filePath(QStringLiteral("config/karvello/CompanyInfo.cix")));
        const QString strName = QStringLiteral("自分の工場 %1").arg(QFileInfo(strTool).dir().dirName());
        const SProcessResult set =
            RunProcess(strTool, {"set", "company", "--user", QStringLiteral("Name=") + strName}, 30000);
        ASSERT_EQ(set.nExit, 0) << set.strErr.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("config/karvello/CompanyInfo.cix"))));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(strTool).dir().filePath(QStringLiteral("CompanyInfo.cix"))));
        const SProcessResult layout = RunProcess(
            strTool, {"layout", KARVELLO_EXAMPLES "/sample-diagnosis.xml", "--json", "--fixed-metrics"},
            30000);
        EXPECT_EQ(layout.nExit, 0) << layout.strErr.toStdString();
        EXPECT_TRUE(layout.strOut.contains(strName));
    }
}

#include "SampleReport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

// Start to end of one process, its output thrown away: fork, exec, dynamic linking, the
// application object, the command's work and exit. The benchmark names say which
// command; BM_BareCoreApp is the yardstick (a program that makes a QCoreApplication and
// ends), so the ratio of each command's time to it is the start-up cost of the tool.
namespace
{
const QString& FilesDir()
{
    static QTemporaryDir s_dir;
    static bool s_bMade = false;
    if (!s_bMade)
    {
        s_bMade = true;
        QFile vehicle(s_dir.filePath(QStringLiteral("car.vix")));
        if (vehicle.open(QIODevice::WriteOnly))
            vehicle.write("<VehicleInfo><CustomerName>山田 太郎</CustomerName></VehicleInfo>");
        QFile diagnosis(s_dir.filePath(QStringLiteral("three-pages.xml")));
        if (diagnosis.open(QIODevice::WriteOnly))
            diagnosis.write(LongDiagnosisXml(3));
    }
    static const QString s_strPath = s_dir.path();
    return s_strPath;
}

int RunQuiet(const std::vector<QByteArray>& arrArgs)
{
    std::vector<char*> argv;
    for (const QByteArray& arg : arrArgs)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int nError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0)
        return -1;
    int nStatus = 0;
    if (waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus);
}

void RunProgram(benchmark::State& state, std::vector<QByteArray> arrArgs)
{
    for (auto _ : state)
    {
        if (RunQuiet(arrArgs) != 0)
        {
            state.SkipWithError("the program failed");
            return;
        }
    }
}

// KARVELLO_BENCH_TOOL names another build's program, to set its figures beside these.
QByteArray Tool()
{
    const QByteArray other = qgetenv("KARVELLO_BENCH_TOOL");
    return other.isEmpty() ? QByteArrayLiteral(KARVELLO_REPORT_EXE) : other;
}
QByteArray Example(const char* pszName)
{
    return QByteArrayLiteral(KARVELLO_EXAMPLES "/") + pszName;
}

void BM_BareCoreApp(benchmark::State& state)
{
    RunProgram(state, {QByteArrayLiteral(KARVELLO_BARE_APP_EXE)});
}
void BM_Help(benchmark::State& state)
{
    RunProgram(state, {Tool(), "--help"});
}
void BM_Version(benchmark::State& state)
{
    RunProgram(state, {Tool(), "--version"});
}
void BM_DumpDiagnosis(benchmark::State& state)
{
    RunProgram(state, {Tool(), "dump", "diagnosis", Example("sample-diagnosis.xml")});
}
void BM_SetVehicle(benchmark::State& state)
{
    RunProgram(state, {Tool(), "set", "vehicle", QFile::encodeName(FilesDir() + QStringLiteral("/car.vix")),
                       "VehicleModel=ABC-123"});
}
// The whole of a short report: fonts, layout, the PDF written and saved.
void BM_RenderThreePages(benchmark::State& state)
{
    const QByteArray dir = QFile::encodeName(FilesDir());
    RunProgram(state, {Tool(), "render", dir + "/three-pages.xml", "--company", Example("CompanyInfo.cix"),
                       "-o", dir + "/three-pages.pdf"});
}
void BM_CompareJson(benchmark::State& state)
{
    RunProgram(state,
               {Tool(), "compare", Example("compare-before.xml"), Example("compare-after.xml"), "--json"});
}
} // namespace

// Wall time: the work happens in the child, not in this process. Repetitions show the
// spread on a busy machine.
#define KARVELLO_STARTUP_BENCHMARK(fn)                                                                       \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)

KARVELLO_STARTUP_BENCHMARK(BM_BareCoreApp);
KARVELLO_STARTUP_BENCHMARK(BM_Help);
KARVELLO_STARTUP_BENCHMARK(BM_Version);
KARVELLO_STARTUP_BENCHMARK(BM_DumpDiagnosis);
KARVELLO_STARTUP_BENCHMARK(BM_SetVehicle);
KARVELLO_STARTUP_BENCHMARK(BM_CompareJson);
KARVELLO_STARTUP_BENCHMARK(BM_RenderThreePages);

BENCHMARK_MAIN();

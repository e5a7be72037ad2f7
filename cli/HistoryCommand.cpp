/*
 * Serves the history of issued reports: listing it, giving a stored report back, importing
 * diagnosis files, finding the earlier scan for compare --previous, and hooking the recorder into
 * printing. RunHistory starts the application and picks the subcommand, which parses its own
 * arguments and then opens the store through OpenHistory, where waiting outbox records are sent
 * too. The import reads files on the calling thread and stores them in batches on writer threads;
 * the queue, counters and failure list between them are guarded by one mutex. Results go to
 * stdout, complaints to stderr.
 */
#include "CommandArgs.h"
#include "Commands.h"
#include "HistoryOutbox.h"
#include "HistoryRecorder.h"
#include "HistoryStore.h"
#include "PrintCommand.h"
#include "PrintJob.h"
#include "ReportArgs.h"
#include "ReportFiles.h"
#include "ReportInput.h"
#include "ReportJob.h"
#include "ReportOutput.h"
#include "StringTable.h"
#include "VehicleFields.h"
#include "XmlDocDtc.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Files stored in one transaction by an import.
constexpr int kImportBatch = 250;

const char* const kHistoryUsage = "usage: karvello-report history list [--vin V] [--plate P] [--customer C] "
                                  "[--maker M] [--limit N] [--json]\n"
                                  "       karvello-report history show ID (--xml | -o OUT.pdf)\n"
                                  "       karvello-report history import FILE... [--vehicle V.vix]\n";

// Parses the arguments of "history SUB", its help option last; returns -1 to go on,
// otherwise the exit status.
int ParseHistoryArgs(QCommandLineParser& parser, const QString& strSub, const QStringList& arrArgs)
{
    // As in compare, -json means --json and not four single letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    return ParseCommandArgs(parser, QStringLiteral("history ") + strSub, arrArgs);
}

// Opens the store and sends what waits in the outbox. False with the reason on stderr,
// after the command's name (strCommand).
bool OpenHistory(const QString& strCommand, CHistoryStore* pStore)
{
    const SHistoryLocation location = LocateHistory();
    if (!pStore->Open(location))
    {
        PrintError(QStringLiteral("%1: %2 (%3)")
                       .arg(strCommand, LoadString(StringId::MsgHistoryUnavailable), pStore->LastError()));
        return false;
    }
    // A notice is told and the outbox left alone for this run, yet the store counts as open and
    // the command goes on.
    if (!pStore->Notice().isEmpty())
        PrintError(QStringLiteral("%1: %2").arg(strCommand, pStore->Notice()));
    else
        SendOutbox(*pStore, HistoryOutboxFolder());
    return true;
}

QString IssuedAsText(const SHistoryRow& row)
{
    // A print to a queue named Office reads "print:Office"; without a target the kind stands
    // alone, with no colon.
    return row.strTarget.isEmpty() ? row.strIssuedAs : row.strIssuedAs + u':' + row.strTarget;
}

QJsonObject RowJson(const SHistoryRow& row)
{
    // A pending record gets a null "id", so a script cannot hand one on to history show by
    // mistake. strManufacturer goes ahead of strVehicleMaker, which fills in when it is empty.
    return QJsonObject{
        {"id", row.bPending ? QJsonValue() : QJsonValue(row.nId)},
        {"issuedAt", row.strIssuedAt},
        {"diagnosisDate", row.strDiagnosisDate},
        {"vin", row.strVIN},
        {"plate", row.strRegistrationNumber},
        {"customer", row.strCustomerName},
        {"maker", row.strManufacturer.isEmpty() ? row.strVehicleMaker : row.strManufacturer},
        {"vehicle", row.VehicleText()},
        {"codes", row.nCodes},
        {"systems", row.nSystems},
        {"issuedAs", IssuedAsText(row)},
        {"pending", row.bPending},
    };
}

int RunHistoryList(const QStringList& arrArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the recorded reports and the records still waiting to be sent (pending), newest first by "
        "the time of issue. Filters match a part of the text, ignoring letter case, full-width forms, "
        "spaces and hyphens."));
    parser.addOption({QStringLiteral("vin"), QStringLiteral("Part of the VIN."), QStringLiteral("V")});
    parser.addOption(
        {QStringLiteral("plate"), QStringLiteral("Part of the registration number."), QStringLiteral("P")});
    parser.addOption(
        {QStringLiteral("customer"), QStringLiteral("Part of the customer's name."), QStringLiteral("C")});
    parser.addOption(
        {QStringLiteral("maker"), QStringLiteral("Part of the maker's name."), QStringLiteral("M")});
    parser.addOption(
        {QStringLiteral("limit"), QStringLiteral("At most N rows (default 100)."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("One JSON array of rows.")});
    if (const int nExit = ParseHistoryArgs(parser, QStringLiteral("list"), arrArgs); nExit >= 0)
        return nExit;
    // list takes options alone; a stray word, such as a filter typed without its --vin, is refused
    // rather than ignored.
    if (!parser.positionalArguments().isEmpty())
    {
        PrintError(QStringLiteral("history list: unexpected argument '%1'")
                       .arg(parser.positionalArguments().first()));
        return 2;
    }
    SHistoryQuery query;
    query.strVIN = parser.value(QStringLiteral("vin"));
    query.strPlate = parser.value(QStringLiteral("plate"));
    query.strCustomer = parser.value(QStringLiteral("customer"));
    query.strMaker = parser.value(QStringLiteral("maker"));
    if (!ReadIntOption(parser, QStringLiteral("history list"), QStringLiteral("limit"), 1, 1000000,
                       &query.nLimit))
        return 2;

    // What waits in the outbox is shown even when the store is away.
    CHistoryStore store;
    const bool bOpen = OpenHistory(QStringLiteral("history list"), &store);
    QList<SHistoryRow> arrRows;
    // Without an open store the null pointer leaves the outbox as the source. The rows found are
    // still printed, and the function then returns 1 so that a script knows the store was not
    // read.
    if (!ListHistory(bOpen ? &store : nullptr, HistoryOutboxFolder(), query, &arrRows))
    {
        PrintError(QStringLiteral("history list: %1 (%2)")
                       .arg(LoadString(StringId::MsgHistoryUnavailable), store.LastError()));
        return 1;
    }

    if (parser.isSet(QStringLiteral("json")))
    {
        QJsonArray arr;
        for (const SHistoryRow& row : arrRows)
            arr.append(RowJson(row));
        const QByteArray json = QJsonDocument(arr).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    }
    else
    {
        for (const SHistoryRow& row : arrRows)
        {
            // One line a record with nine tab-separated fields; a pending record has the word for
            // it in place of the id. The order is the output's format: a field added anywhere but
            // at the end shifts the columns behind it.
            const QString strLine = QStringList{row.bPending ? LoadString(StringId::TextHistoryPending)
                                                             : QString::number(row.nId),
                                                row.strIssuedAt,
                                                row.strDiagnosisDate,
                                                row.strCustomerName,
                                                row.strRegistrationNumber,
                                                row.strVIN,
                                                row.VehicleText(),
                                                QString::number(row.nCodes),
                                                IssuedAsText(row)}
                                        .join(u'\t');
            std::printf("%s\n", strLine.toUtf8().constData());
        }
    }
    return bOpen ? 0 : 1;
}

int RunHistoryShow(const QStringList& arrArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Gives a recorded report back: --xml writes the diagnosis file's stored bytes to stdout, exactly; "
        "-o writes the report as it was issued (its vehicle fields as recorded) as a PDF."));
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("The record's id (history list)."));
    parser.addOption({QStringLiteral("xml"), QStringLiteral("The stored diagnosis file on stdout.")});
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("The PDF to write."),
                      QStringLiteral("OUT.pdf")});
    parser.addOption(
        {QStringLiteral("company"),
         QStringLiteral(
             "Company block from this company file; without it, the one the desktop program uses."),
         QStringLiteral("FILE.cix")});
    if (const int nExit = ParseHistoryArgs(parser, QStringLiteral("show"), arrArgs); nExit >= 0)
        return nExit;
    const QStringList arrPositional = parser.positionalArguments();
    bool bIdOk = false;
    // value(0) is an empty string when no id was given, and text such as 12abc does not convert,
    // so both clear bIdOk.
    const qint64 nId = arrPositional.value(0).toLongLong(&bIdOk);
    const bool bXml = parser.isSet(QStringLiteral("xml"));
    const bool bPdf = parser.isSet(QStringLiteral("output"));
    // bXml == bPdf catches both and neither with one test, since exactly one of the outputs has to
    // be named.
    if (arrPositional.size() != 1 || !bIdOk || nId <= 0 || bXml == bPdf)
    {
        PrintError(QStringLiteral("history show: one record id and either --xml or -o OUT.pdf expected "
                                  "(see 'karvello-report history show --help')"));
        return 2;
    }
    CHistoryStore store;
    if (!OpenHistory(QStringLiteral("history show"), &store))
        return 1;
    SHistoryRow row;
    if (bXml)
    {
        QByteArray data;
        // No loading or checks here: the stored bytes go out as they are. Nothing else may be
        // printed on stdout in this branch, or it would end up in the file.
        if (!store.Fetch(nId, &row, &data))
        {
            PrintError(QStringLiteral("history show: %1 (%2)")
                           .arg(LoadString(StringId::MsgHistoryNotFound), store.LastError()));
            return 1;
        }
        // Whether it all reached stdout is told for every command at the end.
        std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), stdout);
        return 0;
    }

    // The same checks and renderer as any report, on the stored bytes under their name.
    QTemporaryDir dir;
    // Stands for the case where the folder itself could not be made and WriteStoredScan is not
    // called to give a reason of its own.
    QString strError = QStringLiteral("cannot make a temporary folder");
    const QString strFile =
        dir.isValid() ? WriteStoredScan(store, nId, dir.path(), &row, &strError) : QString();
    if (strFile.isEmpty())
    {
        PrintError(QStringLiteral("history show: ") + strError);
        return 1;
    }
    SReportArgs args;
    args.strDiagFile = strFile;
    args.strCompanyFile = parser.value(QStringLiteral("company"));
    SReportInput input;
    if (!LoadReportInput(args, &input, QStringLiteral("history show")))
        return 1;
    // Has to follow LoadReportInput, which fills input, and come before input is moved into the
    // job: the recorded vehicle fields take the place of whatever was loaded.
    input.vehicle = row;
    const QString strOut = parser.value(QStringLiteral("output"));
    const int nPages = SaveReportPdf(MakeReportJob(args, std::move(input)), strOut);
    if (nPages <= 0)
        return FailedPdf(QStringLiteral("history show"), nPages, strOut);
    std::printf("%d\n", nPages);
    return 0;
}

// A progress bar on stderr for many files, only where a person watches it.
void ShowImportProgress(int nDone, int nTotal)
{
    // Remembers the last percentage drawn, so that thousands of files cause about a hundred
    // redraws. The last file draws in any case, as it ends the line.
    static int s_nPercent = -1;
    if (nTotal < 20 || isatty(STDERR_FILENO) != 1)
        return;
    // Multiplied in 64 bits, since nDone * 100 leaves a 32-bit int above some 21 million files.
    // For 255 of 1000 files this gives 25, and 25 * 40 / 100 = 10 of the 40 cells are filled.
    const int nPercent = static_cast<int>(static_cast<long long>(nDone) * 100 / nTotal);
    if (nPercent == s_nPercent && nDone != nTotal)
        return;
    s_nPercent = nPercent;
    const int nFilled = nPercent * 40 / 100;
    std::fprintf(stderr, "\r[%.*s%.*s] %d / %d", nFilled, "########################################",
                 40 - nFilled, "                                        ", nDone, nTotal);
    if (nDone == nTotal)
        std::fputs("\n", stderr);
    std::fflush(stderr);
}

int RunHistoryImport(const QStringList& arrArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Records diagnosis files in the history without printing them. A file already stored is not "
        "stored again, also when another seat imports it at the same time. A server that goes away is "
        "waited for about ten seconds. Ends with a summary; exit status 1 when a file failed or could "
        "not be stored."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Diagnosis files."),
                                 QStringLiteral("FILE..."));
    parser.addOption({QStringLiteral("vehicle"),
                      QStringLiteral("The vehicle fields of these files, from a vehicle file (.vix)."),
                      QStringLiteral("V.vix")});
    if (const int nExit = ParseHistoryArgs(parser, QStringLiteral("import"), arrArgs); nExit >= 0)
        return nExit;
    const QStringList arrFiles = parser.positionalArguments();
    if (arrFiles.isEmpty())
    {
        PrintError(QStringLiteral(
            "history import: no diagnosis file named (see 'karvello-report history import --help')"));
        return 2;
    }
    SVehicleFields vehicle;
    if (!LoadVehicleFile(parser.value(QStringLiteral("vehicle")), &vehicle, QStringLiteral("history import")))
        return 1;
    // Opened first on this thread, so that a store out of reach ends the command before a
    // diagnosis file is read; the writers open stores of their own.
    CHistoryStore store;
    if (!OpenHistory(QStringLiteral("history import"), &store))
        return 1;

    // Batches of files, each one transaction: a server's round trips and a disk's syncs
    // are paid once for a few hundred files. The files are read here while writers store
    // the batches read before; a server takes two at once on connections of their own
    // (its uniqueness keeps each file once), an SQLite file one.
    struct SBatch
    {
        // The two lists run in step: arrFiles[i] names the file of arrIssues[i], which is how a
        // failed result finds its name.
        QList<SHistoryIssue> arrIssues;
        QStringList arrFiles;
    };
    const SHistoryLocation location = LocateHistory();
#ifdef _WIN32
    // Two server connections written on two threads at once leave the process waiting for
    // ever in the C++ run-time's unload at its exit (seen under Wine, in MinGW's own code):
    // one writer, which ends every time.
    const int nWriters = 1;
#else
    const int nWriters = location.eKind == SHistoryLocation::kPostgres ? 2 : 1;
#endif
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<SBatch> queue;
    // Set once the last batch is queued; only with it may a writer that finds the queue empty
    // stop.
    bool bRead = false;
    bool bGone = false; // the store stayed away past the waits
    int nImported = 0;
    int nThere = 0;
    int nNotStored = 0;
    QStringList arrFailed;
    const auto Write = [&]()
    {
        // A store for each writer, opened on the writer's own thread: Qt's database connections
        // may be used only in the thread that made them.
        CHistoryStore writer;
        bool bOpen = writer.Open(location);
        for (;;)
        {
            SBatch batch;
            {
                std::unique_lock lock(mutex);
                // Also wakes for bRead, or an idle writer would sleep on after the last batch. The
                // writer ends only on an empty queue, so batches still waiting are taken first.
                changed.wait(lock, [&] { return !queue.empty() || bRead; });
                if (queue.empty())
                    return;
                batch = std::move(queue.front());
                queue.pop_front();
            }
            // Tells the reader that there is room. The reader and the writers wait on the same
            // condition, so notify_one might wake a writer and leave the reader asleep.
            changed.notify_all();
            const auto IsGone = [&]
            {
                const std::lock_guard lock(mutex);
                return bGone;
            };
            QList<CHistoryStore::EImport> arrResults;
            QStringList arrErrors;
            // Import runs without the mutex, so the other writer and the reader go on meanwhile.
            // Once the store counts as gone, the call is skipped.
            bool bStored = !IsGone() && bOpen && writer.Import(batch.arrIssues, &arrResults, &arrErrors);
            // A server that went away: it is waited for a while, as a print waits for its
            // printer, then the run goes on without it.
            for (int nWaitMs : {500, 1000, 2000, 3000, 3500})
            {
                // The waits add up to 500 + 1000 + 2000 + 3000 + 3500 = 10000 ms. They are not
                // spent again on each batch: once a writer has given up, IsGone ends the waiting
                // of the other one and of later batches.
                if (bStored || IsGone())
                    break;
                QThread::msleep(static_cast<unsigned long>(nWaitMs));
                bOpen = writer.Reopen();
                bStored = bOpen && writer.Import(batch.arrIssues, &arrResults, &arrErrors);
            }
            const std::lock_guard lock(mutex);
            if (!bStored)
            {
                // A batch taken after this is counted and dropped. The writer keeps emptying the
                // queue, as the reader would otherwise wait for room that never comes.
                bGone = true;
                nNotStored += static_cast<int>(batch.arrIssues.size());
                continue;
            }
            // Relies on the results standing in the order of the batch's files. The errors are
            // read with value(), which gives an empty text where that list is shorter.
            for (qsizetype i = 0; i < arrResults.size(); ++i)
            {
                if (arrResults[i] == CHistoryStore::EImport::kImported)
                    ++nImported;
                else if (arrResults[i] == CHistoryStore::EImport::kThere)
                    ++nThere;
                else
                    arrFailed.append(batch.arrFiles[i] + QStringLiteral(": ") + arrErrors.value(i));
            }
        }
    };
    // Qt's threads, not std::thread: Qt keeps per-thread state (the SQL drivers' regular
    // expressions) that the MinGW build's POSIX threads free at their end before Qt does,
    // which crashed the writer as it ended on Windows.
    std::vector<std::unique_ptr<QThread>> arrWriters;
    for (int i = 0; i < nWriters; ++i)
    {
        arrWriters.emplace_back(QThread::create(Write));
        arrWriters.back()->start();
    }
    const auto Queue = [&](SBatch&& batch)
    {
        // Holds the reader back while the queue is full: with two writers 4 batches may wait, or
        // 1000 files at 250 each, with one writer 2 batches or 500 files.
        std::unique_lock lock(mutex);
        // A few batches ahead at most: the files wait on disk, not in memory.
        changed.wait(lock, [&] { return queue.size() < static_cast<size_t>(2 * nWriters); });
        queue.push_back(std::move(batch));
        lock.unlock();
        changed.notify_all();
    };
    SBatch batch;
    for (int i = 0; i < arrFiles.size(); ++i)
    {
        const QString& strFile = arrFiles[i];
        // The print button's checks: a file that could not be printed is not a scan.
        SHistoryIssue issue;
        QString strFailed;
        std::unique_ptr<CXmlDocDtc> pDoc;
        if (const int nMessage = LoadDiagnosisChecked(strFile, &pDoc); nMessage != 0)
            strFailed = strFile + QStringLiteral(": ") + LoadString(nMessage);
        else if (SReportInput input{vehicle, std::move(pDoc), nullptr, nullptr};
                 !MakeIssue(input, *input.pDiagDoc, QStringLiteral("import"),
                            QFileInfo(strFile).absoluteFilePath(), &issue))
            strFailed = strFile + QStringLiteral(": ") + LoadString(StringId::MsgDiagOpenFailed);
        if (!strFailed.isEmpty())
        {
            // The writers add to the same list while files are still being read, hence the lock.
            const std::lock_guard lock(mutex);
            arrFailed.append(strFailed);
        }
        else
        {
            // The event is the file's import, whoever makes it.
            issue.strEventId.clear();
            batch.arrIssues.append(issue);
            batch.arrFiles.append(strFile);
            // exchange hands over the full batch and leaves an empty one behind. 600 good files
            // make batches of 250, 250 and 100, the last of them queued after the loop.
            if (batch.arrIssues.size() >= kImportBatch)
                Queue(std::exchange(batch, SBatch()));
        }
        ShowImportProgress(i + 1, static_cast<int>(arrFiles.size()));
    }
    if (!batch.arrIssues.isEmpty())
        Queue(std::move(batch));
    {
        // Set under the mutex: a writer that has just found bRead false could otherwise miss the
        // notification and wait for ever.
        const std::lock_guard lock(mutex);
        bRead = true;
    }
    changed.notify_all();
    // The writers use this function's locals by reference, so it may not return before they end.
    // After these waits the counters and the failure list are read without the lock, as no writer
    // is left.
    for (const std::unique_ptr<QThread>& pWriter : arrWriters)
        pWriter->wait();
    for (const QString& strFailed : arrFailed)
        PrintError(QStringLiteral("history import: failed: ") + strFailed);
    if (nNotStored > 0)
        PrintError(QStringLiteral("history import: %1 files could not be stored: the history %2 cannot be "
                                  "reached; import them again later")
                       .arg(nNotStored)
                       .arg(LocateHistory().strDisplay));
    // Files not stored count as failed here. Of 600 new files, 3 that do not load leave batches of
    // 250, 250 and 97; if the server is lost for the last one, this prints imported 500, already
    // there 0, failed 100.
    std::printf("imported %d, already there %d, failed %d\n", nImported, nThere,
                static_cast<int>(arrFailed.size()) + nNotStored);
    return arrFailed.isEmpty() && nNotStored == 0 ? 0 : 1;
}

// Qt's own warnings (the SQL drivers' "QPSQL: Unable to send query", "Unable to free
// statement") would repeat on the user's terminal for every statement while a server is
// away; what failed is told once, by the command. A developer who sets QT_LOGGING_RULES
// still sees them.
QtMessageHandler g_pPreviousHandler = nullptr;

// Goes by type alone: debug, info and warning messages are dropped whatever part of Qt sent them,
// while critical and fatal ones pass on to the handler before, or to stderr where none is stored.
void FilterQtMessages(QtMsgType eType, const QMessageLogContext& context, const QString& strMessage)
{
    if (eType == QtDebugMsg || eType == QtInfoMsg || eType == QtWarningMsg)
        return;
    if (g_pPreviousHandler)
        g_pPreviousHandler(eType, context, strMessage);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(eType, context, strMessage).toLocal8Bit().constData());
}

void QuietSqlWarnings()
{
    static bool s_bInstalled = false;
    // A second installation would get FilterQtMessages back as the previous handler, which would
    // then call itself without end on the first critical message. The flag is set even when
    // QT_LOGGING_RULES keeps the filter out.
    if (s_bInstalled)
        return;
    s_bInstalled = true;
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        g_pPreviousHandler = qInstallMessageHandler(FilterQtMessages);
}
} // namespace

int RunHistory(const QStringList& arrArgs)
{
    // show -o draws the stored report; the others only read and write the store.
    StartApplication(true);
    QuietSqlWarnings();
    const QString strSub = arrArgs.value(0);
    const QStringList arrRest = arrArgs.mid(1);
    if (strSub == u"list")
        return RunHistoryList(arrRest);
    if (strSub == u"show")
        return RunHistoryShow(arrRest);
    if (strSub == u"import")
        return RunHistoryImport(arrRest);
    // Comes after the subcommands, so "history list --help" is answered by list's own parser, and
    // "history --help" gets the text here.
    if (AnswerHelp({strSub}, kHistoryUsage))
        return 0;
    return RefuseUsage(strSub.isEmpty() ? QStringLiteral("history: a subcommand is needed")
                                        : QStringLiteral("history: unknown subcommand '%1'").arg(strSub),
                       kHistoryUsage);
}

bool FindPreviousScanFile(const CXmlDocDtc& after, const QString& strChassisNumber, QTemporaryDir& dir,
                          QString* pstrBeforeFile)
{
    QuietSqlWarnings();
    CHistoryStore store;
    if (!OpenHistory(QStringLiteral("compare"), &store))
        return false;
    qint64 nId = 0;
    if (!store.FindPrevious(HistoryVehicleKey(after.m_strVIN, strChassisNumber), after.m_strCreationDate,
                            &nId))
    {
        // A reason in brackets appears only when the store reports an error; a vehicle without an
        // earlier scan is told in the plain message.
        PrintError(QStringLiteral("compare: %1%2")
                       .arg(LoadString(StringId::MsgHistoryNoPrevious),
                            store.LastError().isEmpty() ? QString()
                                                        : QStringLiteral(" (") + store.LastError() + u')'));
        return false;
    }
    SHistoryRow row;
    QString strError = QStringLiteral("cannot make a temporary folder");
    *pstrBeforeFile = dir.isValid() ? WriteStoredScan(store, nId, dir.path(), &row, &strError) : QString();
    if (pstrBeforeFile->isEmpty())
    {
        PrintError(QStringLiteral("compare: ") + strError);
        return false;
    }
    return true;
}

void InstallHistoryRecording()
{
    QuietSqlWarnings();
    // The recorder is set before the handler, and UninstallHistoryRecording goes the other way
    // round, so the handler is not installed at a time when there is no recorder.
    SetProgramHistoryRecorder(std::make_unique<CHistoryRecorder>(LocateHistory(), HistoryOutboxFolder()));
    SetReportIssuedHandler([](const SReportInput& input, const QString& strPrinter)
                           { return RecordIssuedReport(input, QStringLiteral("print"), strPrinter); });
}

void UninstallHistoryRecording()
{
    SetReportIssuedHandler({});
    SetProgramHistoryRecorder(nullptr);
}

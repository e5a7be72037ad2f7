#include "HistoryRecorder.h"

#include "HistoryOutbox.h"
#include "ReportInput.h"
#include "VehicleFields.h"
#include "XmlDocDtc.h"

#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

#ifdef _WIN32
#include "WinUser.h"
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace
{
std::unique_ptr<CHistoryRecorder> g_pRecorder;
}

// Codes are summed over the diagnoses of each system: two systems with 2 + 1 and 3 codes give
// nSystems 2 and nCodes 6. The sum is kept in 64 bits and capped at INT_MAX before narrowing.
void FillIssueFromDocument(const CXmlDocDtc& doc, SHistoryIssue* pIssue)
{
    pIssue->strCreationDate = doc.m_strCreationDate;
    pIssue->strVIN = doc.m_strVIN;
    pIssue->strManufacturer = doc.m_strManufacturer;
    pIssue->nSystems = static_cast<int>(doc.m_arrSystem.size());
    qint64 nCodes = 0;
    for (const CXmlSystem& system : doc.m_arrSystem)
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
            nCodes += diagnosis.m_arrDtc.size();
    pIssue->nCodes = static_cast<int>(std::min<qint64>(nCodes, INT_MAX));
}

void FillIssueOrigin(SHistoryIssue* pIssue)
{
#ifdef _WIN32
    pIssue->strLogin = WindowsLoginName();
#else
    const passwd* pUser = ::getpwuid(::geteuid());
    pIssue->strLogin = pUser ? QString::fromLocal8Bit(pUser->pw_name) : qEnvironmentVariable("USER");
#endif
    pIssue->strHost = QSysInfo::machineHostName();
    pIssue->issuedAt = QDateTime::currentDateTimeUtc();
    pIssue->strEventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool MakeIssue(const SReportInput& input, const CXmlDocDtc& doc, const QString& strIssuedAs,
               const QString& strTarget, SHistoryIssue* pIssue)
{
    // The bytes the report was drawn from, not the file as it is now: the tester may have
    // written a new scan under the same name since.
    if (doc.m_arrFileData.isEmpty())
        return false;
    pIssue->data = doc.m_arrFileData;
    FillIssueFromDocument(doc, pIssue);
    static_cast<SVehicleFields&>(*pIssue) = input.vehicle;
    pIssue->strCompany = input.pCompanyInfo ? input.pCompanyInfo->m_strName : QString();
    pIssue->strIssuedAs = strIssuedAs;
    pIssue->strTarget = strTarget;
    pIssue->strFileName = QFileInfo(doc.m_strFilePath).fileName();
    FillIssueOrigin(pIssue);
    return true;
}

CHistoryRecorder::CHistoryRecorder(const SHistoryLocation& location, const QString& strOutbox)
    : m_location(location), m_strOutbox(strOutbox)
{
}

CHistoryRecorder::~CHistoryRecorder() = default;

CHistoryStore* CHistoryRecorder::Store()
{
    // A store that failed is tried again now and then, not on every record: a server
    // that is away must not slow each print by its connection timeout.
    if (m_bTried && !m_pStore && m_retryTimer.isValid() && m_retryTimer.elapsed() > m_nRetryMs)
        m_bTried = false;
    if (!m_bTried)
    {
        m_bTried = true;
        m_retryTimer.start();
        auto pStore = std::make_unique<CHistoryStore>();
        if (pStore->Open(m_location))
            m_pStore = std::move(pStore);
    }
    return m_pStore.get();
}

bool CHistoryRecorder::Record(const SHistoryIssue& issue)
{
    CHistoryStore* pStore = Store();
    if (pStore && !pStore->IsReadOnly())
    {
        // The store is back: what waited while it was away goes first, being older, so
        // that the history keeps the order of issue.
        if (!m_bSentWaiting)
        {
            m_bSentWaiting = true;
            SendOutbox(*pStore, m_strOutbox);
        }
        if (pStore->Record(issue))
            return true;
        // A connection that broke (the server went away) is made anew later.
        m_pStore.reset();
        m_retryTimer.start();
    }
    m_bSentWaiting = false;
    return PutInOutbox(m_strOutbox, issue);
}

bool CHistoryRecorder::RecordReport(const SReportInput& input, const QString& strIssuedAs,
                                    const QString& strTarget)
{
    if (!input.pDiagDoc)
        return true;
    bool bKept = true;
    SHistoryIssue issue;
    if (MakeIssue(input, *input.pDiagDoc, strIssuedAs, strTarget, &issue))
        bKept = Record(issue);
    const CComparison* pComparison = input.pComparison.get();
    if (pComparison && !pComparison->m_strBeforeFile.isEmpty() && !pComparison->m_arrBeforeData.isEmpty())
    {
        // As compared, never as the file may read now: without the bytes it was compared
        // from there is nothing to record of it.
        CXmlDocDtc before(pComparison->m_strBeforeFile);
        SHistoryIssue beforeIssue;
        if (before.LoadData(pComparison->m_arrBeforeData) &&
            MakeIssue(input, before, strIssuedAs, strTarget, &beforeIssue))
            bKept = Record(beforeIssue) && bKept;
    }
    return bKept;
}

// Marks the waiting records as sent, so that a later Record does not go through the folder again.
void CHistoryRecorder::SendWaiting()
{
    if (CHistoryStore* pStore = Store())
    {
        m_bSentWaiting = true;
        SendOutbox(*pStore, m_strOutbox);
    }
}

bool RecordIssuedReport(const SReportInput& input, const QString& strIssuedAs, const QString& strTarget)
{
    return !g_pRecorder || g_pRecorder->RecordReport(input, strIssuedAs, strTarget);
}

// Null until a recorder is set. The pointer is borrowed and ends with the next
// SetProgramHistoryRecorder.
CHistoryRecorder* ProgramHistoryRecorder()
{
    return g_pRecorder.get();
}

// Takes ownership and destroys the previous recorder. Passing null turns recording off, as
// RecordIssuedReport then does nothing.
void SetProgramHistoryRecorder(std::unique_ptr<CHistoryRecorder> pRecorder)
{
    g_pRecorder = std::move(pRecorder);
}

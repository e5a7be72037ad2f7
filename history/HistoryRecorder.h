#pragma once

#include "HistoryStore.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class CXmlDocDtc;
struct SReportInput;

// The issue of a report: the bytes the document was loaded from, what it says of them,
// the vehicle fields and company name of the input, who and where. False when the
// document holds no bytes (it was never loaded).
bool MakeIssue(const SReportInput& input, const CXmlDocDtc& doc, const QString& strIssuedAs,
               const QString& strTarget, SHistoryIssue* pIssue);
// What the diagnosis document says: date, VIN, maker, systems and fault codes.
void FillIssueFromDocument(const CXmlDocDtc& doc, SHistoryIssue* pIssue);
// The user's login name and the host.
void FillIssueOrigin(SHistoryIssue* pIssue);

// Records what was issued, without ever stopping or failing the issue: a record the
// store does not take waits in the outbox, and is sent before the next record the store
// takes. The store is opened on the first record and kept; one that could not be opened,
// or whose connection broke, is tried again after a while, not on every record.
class CHistoryRecorder
{
public:
    CHistoryRecorder(const SHistoryLocation& location, const QString& strOutbox);
    ~CHistoryRecorder();

    // The report of the input, issued as strIssuedAs ("print", "pdf") to strTarget; a
    // comparison records its before file too, from the bytes it was compared from. False
    // when a record could be neither stored nor put in the outbox (its folder cannot be
    // written): it is lost.
    bool RecordReport(const SReportInput& input, const QString& strIssuedAs, const QString& strTarget);
    bool Record(const SHistoryIssue& issue);

    // Sends what waits in the outbox when the store can be reached.
    void SendWaiting();

    // The open store, or null.
    CHistoryStore* Store();

    // How long a store that failed is left alone (30 s).
    void SetRetryInterval(qint64 nMs) { m_nRetryMs = nMs; }

private:
    SHistoryLocation m_location;
    QString m_strOutbox;
    std::unique_ptr<CHistoryStore> m_pStore;
    qint64 m_nRetryMs = 30000;
    QElapsedTimer m_retryTimer;
    bool m_bTried = false;
    bool m_bSentWaiting = false;
};

// Records through the program's recorder, when one is installed; false when the record
// was lost, which the command that issued the report tells the user.
bool RecordIssuedReport(const SReportInput& input, const QString& strIssuedAs, const QString& strTarget);

// The recorder of this program, installed at its start; null when none records.
CHistoryRecorder* ProgramHistoryRecorder();
void SetProgramHistoryRecorder(std::unique_ptr<CHistoryRecorder> pRecorder);

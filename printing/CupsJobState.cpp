#include "CupsJobState.h"

namespace
{
// IPP job states (RFC 8011).
constexpr int kStateCanceled = 7;
constexpr int kStateAborted = 8;
constexpr int kStateCompleted = 9;
} // namespace

EJobOutcome JudgeJobState(int nState, const QStringList& arrReasons)
{
    if (nState == kStateCompleted)
        return EJobOutcome::kPrinted;
    if (nState == kStateCanceled || nState == kStateAborted)
        return EJobOutcome::kLost;
    // A job being cancelled keeps its state until its filters have stopped.
    static const char* const kStopReasons[] = {"processing-to-stop-point", "job-canceled-by-user",
                                               "job-canceled-by-operator", "job-canceled-at-device",
                                               "aborted-by-system"};
    for (const char* pszReason : kStopReasons)
        if (arrReasons.contains(QLatin1String(pszReason)))
            return EJobOutcome::kLost;
    return EJobOutcome::kUnderWay;
}

/*
 * Checks how JudgeJobState sorts a job's numeric state and its reasons into under way, printed or
 * lost, by running it over a table of pairs.
 */
#include "CupsJobState.h"

#include <gtest/gtest.h>

// The job states a poll may see, as the scheduler reports them.
TEST(CupsJobState, OnlyCanceledAbortedOrStoppingJobsAreLost)
{
    // In these rows 9 is printed and 7 and 8 are lost, while for 5 and 6 the reasons decide: 5
    // with job-printing is under way, 5 with job-canceled-at-device is lost.
    const struct
    {
        int nState;
        QStringList arrReasons;
        EJobOutcome eOutcome;
    } kCases[] = {
        {3, {QStringLiteral("none")}, EJobOutcome::kUnderWay},                     // pending
        {4, {QStringLiteral("job-hold-until-specified")}, EJobOutcome::kUnderWay}, // held
        {5, {QStringLiteral("job-printing")}, EJobOutcome::kUnderWay},             // processing
        {6, {QStringLiteral("printer-stopped")}, EJobOutcome::kUnderWay},          // stopped printer
        {9, {QStringLiteral("job-completed-successfully")}, EJobOutcome::kPrinted},
        {9, {QStringLiteral("processing-to-stop-point")}, EJobOutcome::kPrinted}, // finished anyway
        {9, {}, EJobOutcome::kPrinted},
        {7, {QStringLiteral("job-canceled-by-user")}, EJobOutcome::kLost},
        {8, {QStringLiteral("aborted-by-system")}, EJobOutcome::kLost},
        {5,
         {QStringLiteral("processing-to-stop-point"), QStringLiteral("job-canceled-by-user")},
         EJobOutcome::kLost},
        {5, {QStringLiteral("job-canceled-at-device")}, EJobOutcome::kLost},
        {6, {QStringLiteral("processing-to-stop-point")}, EJobOutcome::kLost},
    };
    for (const auto& c : kCases)
    {
        // A failed EXPECT_EQ does not stop the loop, so the trace tells which row failed, such as
        // "6 printer-stopped".
        SCOPED_TRACE(testing::Message() << c.nState << " " << c.arrReasons.join(u',').toStdString());
        EXPECT_EQ(JudgeJobState(c.nState, c.arrReasons), c.eOutcome);
    }
}

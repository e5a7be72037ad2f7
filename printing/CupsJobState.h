#pragma once

#include <QStringList>

// What a print job's state, as the scheduler reports it, says about the job.
enum class EJobOutcome
{
    kUnderWay, // pending, held, processing or stopped: it may still print
    kPrinted,  // completed: the printer has it all
    kLost,     // canceled, aborted, or on its way to either
};

// The outcome of a job in IPP job state nState (3 pending ... 9 completed) with the given
// job-state-reasons keywords. Only a canceled or aborted job, or one that the scheduler is
// stopping, is lost; a completed one printed, whatever reasons it carries.
EJobOutcome JudgeJobState(int nState, const QStringList& arrReasons);

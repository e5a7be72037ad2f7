#pragma once

#include "DeviceCaps.h"

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <cups/cups.h>

#include <optional>

// A paper as a queue lists it: its name and, in hundredths of a millimetre, the sheet and
// the strips along its edges that cannot be printed on.
struct SQueueMedia
{
    QString strName; // e.g. iso_a4_210x297mm
    int nWidth = 0;
    int nLength = 0;
    int nLeft = 0;
    int nRight = 0;
    int nTop = 0;
    int nBottom = 0;
};

// What the scheduler says of a queue, as far as a job needs it.
struct SQueueFacts
{
    QString strMakeAndModel;
    bool bInfoRead = false;              // whether the queue's capabilities could be read at all
    QString strInfoError;                // why not
    std::optional<bool> optTakesPdf;     // empty when the queue does not list its formats
    std::optional<SQueueMedia> optMedia; // the paper asked for, else the queue's default
};

// A queue as a job on it would see it: whether it can take the report, and if so the
// paper's name, the device capabilities and the PDF pages' layout (whole sheets).
struct SQueueCaps
{
    bool bCanTake = false;
    QString strRefusal; // why not, for the user
    QString strMedia;
    SDeviceCaps caps{};
    QPageLayout layout;
};

// Asks the scheduler about pDest, looking for the paper of pageSize among its media.
SQueueFacts ReadQueueFacts(http_t* pHttp, cups_dest_t* pDest, const QPageSize& pageSize);

// What a job on a queue with these facts gets, its pages turned to eOrientation. A raw
// queue, one whose capabilities cannot be read, one that does not take PDF and one that
// lists no paper are refused.
SQueueCaps DeriveQueueCaps(const SQueueFacts& facts, QPageLayout::Orientation eOrientation);

/*
 * Starts eight threads that each append their own digit and a semicolon to one file through
 * ModifyFileData, then compares the sorted digits read back with 0 to 7.
 */
#pragma once

// Changes made under a file's lock by several threads at the same moment: each sees what
// the one before it wrote, so none is lost.

#include "FileBytes.h"
#include "FileSave.h"

#include <QList>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Content already in strFile would come back as an extra part and fail the last comparison.
inline void ExpectChangesAtOnceAllStay(const QString& strFile)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> arrThreads;
    std::atomic<int> nFailed = 0;
    for (int i = 0; i < kThreads; ++i)
    {
        // i is copied because the loop moves on while the thread runs.
        arrThreads.emplace_back(
            [&, i]
            {
                const bool bOk = ModifyFileData(strFile,
                                                [i](const SCurrentFile& current, SFileChange* pChange)
                                                {
                                                    pChange->data =
                                                        current.data + QByteArray::number(i) + ';';
                                                    return true;
                                                });
                nFailed += bOk ? 0 : 1;
            });
    }
    for (std::thread& thread : arrThreads)
        thread.join();
    EXPECT_EQ(nFailed, 0);
    QList<QByteArray> arrParts = ReadAll(strFile).split(';');
    // "3;0;" splits into "3", "0" and an empty part after the last semicolon.
    arrParts.removeAll(QByteArray());
    // The threads may write in any order.
    std::sort(arrParts.begin(), arrParts.end());
    EXPECT_EQ(arrParts, QList<QByteArray>({"0", "1", "2", "3", "4", "5", "6", "7"}));
}

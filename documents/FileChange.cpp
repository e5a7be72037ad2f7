/*
 * Saves through SaveUnderLock, either replacing the content whole or letting the caller's function
 * derive it from the current one.
 */
#include "SaveUnderLock.h"

bool SaveFileData(const QString& strPath, const QByteArray& data, const FnMustKeep& fnMustKeep,
                  int nLockWaitMs)
{
    const FnModify fnReplace = [&](const SCurrentFile& current, SFileChange* pChange)
    {
        pChange->data = data;
        pChange->bKeepOld = fnMustKeep && current.bExists && current.bReadable && fnMustKeep(current.data);
        return true;
    };
    // The old content is read only when fnMustKeep is there to judge it.
    return SaveUnderLock(strPath, fnReplace, bool(fnMustKeep), nLockWaitMs);
}

bool ModifyFileData(const QString& strPath, const FnModify& fnModify, int nLockWaitMs)
{
    return SaveUnderLock(strPath, fnModify, true, nLockWaitMs);
}

#pragma once

#include "FileSave.h"

// The save path of the platform (FileSave.cpp, FileSaveWin.cpp) that SaveFileData and
// ModifyFileData share: fnModify sees the content read under the exclusive lock only when
// bReadCurrent (reading a large file nobody looks at would only cost).
bool SaveUnderLock(const QString& strPath, const FnModify& fnModify, bool bReadCurrent, int nLockWaitMs);

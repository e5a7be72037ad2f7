// libFuzzer entry point for the reader's hand-over from one input block to the next: the
// same bytes read in blocks of 64 KiB and in blocks of a few bytes (the first byte of the
// input says how many, and whether the DTD is processed) must give the same nodes, the
// same values and the same end. Inputs of up to 64 KiB would
// otherwise never be split.
#include "ReaderTrace.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    if (nSize < 1)
        return 0;
    const bool bDtd = pData[0] & 0x80;
    const qint64 nBlockSize = 1 + (pData[0] & 0x3f);
    const QByteArray data(reinterpret_cast<const char*>(pData + 1), qsizetype(nSize - 1));
    const QStringList arrWhole = ReaderTrace(data, bDtd, 64 * 1024, false);
    const QStringList arrSmall = ReaderTrace(data, bDtd, nBlockSize, false);
    if (arrWhole != arrSmall)
    {
        for (qsizetype i = 0; i < std::min(arrWhole.size(), arrSmall.size()); ++i)
            if (arrWhole[i] != arrSmall[i])
            {
                fprintf(stderr, "node %lld differs in blocks of %lld:\n  %s\n  %s\n", qlonglong(i),
                        qlonglong(nBlockSize), qPrintable(arrWhole[i].left(200)),
                        qPrintable(arrSmall[i].left(200)));
                break;
            }
        fprintf(stderr, "%lld nodes whole, %lld in small blocks\n", qlonglong(arrWhole.size()),
                qlonglong(arrSmall.size()));
        __builtin_trap();
    }
    return 0;
}

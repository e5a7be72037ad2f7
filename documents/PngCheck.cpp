#include "PngCheck.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// What libpng may hold for one logo at a time (its rows, inflate state, text and profile
// chunks): well above what a picture of the largest size Qt takes needs, far below what a
// few bytes claiming gigabytes would make it allocate.
constexpr size_t kMaxLibpngBytes = 64u << 20;
// The longest chunk other than image data, and the most any compressed text or colour
// profile may inflate to: libpng's own default, which Qt's reader also has.
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;
// Sides past this are refused, as libpng's default does for Qt's reader.
constexpr png_uint_32 kMaxSide = 1000000;

struct SPngRead
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop infoEnd = nullptr;
    const uchar* pData = nullptr;
    size_t nSize = 0;
    size_t nPos = 0;
    bool bAtEnd = false; // reading the chunks after the image data
    std::vector<png_byte> arrRow;
    QSize size;
    size_t nLibpngBytes = 0;
    bool bOverLimit = false; // libpng asked for more than a logo may cost

    ~SPngRead() { png_destroy_read_struct(&png, &info, &infoEnd); }
};

void ReadPngBytes(png_structp png, png_bytep pOut, size_t nLength)
{
    auto* pRead = static_cast<SPngRead*>(png_get_io_ptr(png));
    const size_t nLeft = pRead->nSize - pRead->nPos;
    // Some writers leave out the last chunk's CRC, which Qt's reader puts in.
    if (pRead->bAtEnd && nLeft < 4 && nLength == 4)
    {
        static const png_byte kEndCrc[4] = {0xae, 0x42, 0x60, 0x82};
        std::memcpy(pOut, kEndCrc, 4);
        pRead->nPos = pRead->nSize;
        return;
    }
    if (nLength > nLeft)
        png_error(png, "Read Error");
    std::memcpy(pOut, pRead->pData + pRead->nPos, nLength);
    pRead->nPos += nLength;
    // libpng makes room for a chunk's stated length before it reads a byte of it: a chunk
    // longer than what is left, or than any a logo holds, is refused here.
    if ((png_get_io_state(png) & PNG_IO_CHUNK_HDR) && nLength == 8)
    {
        const png_uint_32 nChunk = png_get_uint_32(pOut);
        const bool bImageData = std::memcmp(pOut + 4, "IDAT", 4) == 0;
        if (nChunk > pRead->nSize - pRead->nPos || (!bImageData && nChunk > kMaxChunkBytes))
        {
            pRead->bOverLimit = true;
            png_error(png, "chunk longer than the data");
        }
    }
}

// Every allocation of libpng (and of zlib through it) carries its size in front, so that
// what it holds is known at each call.
constexpr size_t kAllocationHeader = alignof(std::max_align_t);

png_voidp AllocateForPng(png_structp png, png_alloc_size_t nSize)
{
    auto* pRead = static_cast<SPngRead*>(png_get_mem_ptr(png));
    if (nSize > kMaxLibpngBytes - pRead->nLibpngBytes)
    {
        pRead->bOverLimit = true;
        return nullptr;
    }
    auto* p = static_cast<unsigned char*>(std::malloc(nSize + kAllocationHeader));
    if (!p)
        return nullptr;
    std::memcpy(p, &nSize, sizeof nSize);
    pRead->nLibpngBytes += nSize;
    return p + kAllocationHeader;
}

void FreeForPng(png_structp png, png_voidp pUser)
{
    if (!pUser)
        return;
    auto* p = static_cast<unsigned char*>(pUser) - kAllocationHeader;
    png_alloc_size_t nSize = 0;
    std::memcpy(&nSize, p, sizeof nSize);
    static_cast<SPngRead*>(png_get_mem_ptr(png))->nLibpngBytes -= nSize;
    std::free(p);
}

[[noreturn]] void StopAtPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// Bits a pixel that Qt's reader counts against its limit for this PNG: those of the image
// it makes, and never fewer than 32. Only the 16-bit colour images (and 16-bit grey with a
// transparent value) become 64-bit ones.
int QtCountedDepth(png_structp png, png_infop info)
{
    if (png_get_bit_depth(png, info) != 16)
        return 32;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY)
        return png_get_valid(png, info, PNG_INFO_tRNS) ? 64 : 32;
    return 64;
}

// Everything libpng may leave by longjmp lives in r: no local here has a destructor.
bool ReadThrough(SPngRead& r)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, &r, ReadPngBytes);
    png_read_info(r.png, r.info);
    const png_uint_32 nWidth = png_get_image_width(r.png, r.info);
    const png_uint_32 nHeight = png_get_image_height(r.png, r.info);
    // Refused before its data is read, as Qt does: a few kilobytes of PNG can hold an image
    // of gigabytes.
    const qint64 nBytesPerLine = ((qint64(nWidth) * QtCountedDepth(r.png, r.info) + 31) >> 5) << 2;
    if (nBytesPerLine * nHeight > (qint64(kPngMaxImageMegabytes) << 20))
        return false;
    const int nPasses = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    r.arrRow.resize(png_get_rowbytes(r.png, r.info));
    for (int nPass = 0; nPass < nPasses; ++nPass)
        for (png_uint_32 y = 0; y < nHeight; ++y)
            png_read_row(r.png, r.arrRow.data(), nullptr);
    r.bAtEnd = true;
    png_read_end(r.png, r.infoEnd);
    r.size = QSize(int(nWidth), int(nHeight));
    return true;
}
} // namespace

std::optional<QSize> CheckPng(const QByteArray& png)
{
    SPngRead r;
    r.pData = reinterpret_cast<const uchar*>(png.constData());
    r.nSize = size_t(png.size());
    r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, StopAtPngError, IgnorePngWarning, &r,
                                     AllocateForPng, FreeForPng);
    if (!r.png)
        return std::nullopt;
    png_set_user_limits(r.png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
    r.info = png_create_info_struct(r.png);
    r.infoEnd = png_create_info_struct(r.png);
    if (!r.info || !r.infoEnd)
        return std::nullopt;
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
    // As Qt's reader: some writers misstate the deflate window, which this allows for.
    png_set_option(r.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
    // Past a limit libpng may only drop a text chunk and go on; the logo is refused all the
    // same, so that no reader of it ever pays that much.
    if (!ReadThrough(r) || r.bOverLimit)
        return std::nullopt;
    return r.size;
}

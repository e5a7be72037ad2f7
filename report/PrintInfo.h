#pragma once

#include "DrawSurface.h"

#include <cstdint>
#include <memory>

class CReportLayout;
struct SReportInput;

// What one print job shares with the renderer.
struct SPrintInfo
{
    std::uint16_t nMinPage = 1;     // first page
    std::uint16_t nMaxPage = 65535; // last page; the counting pass sets the page count
    int nCurPage = 1;               // page being drawn, from 1
    bool bContinuePrinting = true;
    SRect rectDraw; // printable area, printer pixels
    // The counting pass: every page the report lays out, also those past the last page
    // that a page number can name. Such a report must not go out cut short.
    int nLaidOutPages = 0;
    // The job's input and layout, made by the counting pass and used by every drawing
    // pass; a copy of the record is the same job and shares them.
    std::shared_ptr<const SReportInput> pInput;
    std::shared_ptr<CReportLayout> pLayout;

    static constexpr int kMaxPages = 65535;
    bool HasTooManyPages() const { return nLaidOutPages > kMaxPages; }
};

#pragma once

#include "DrawSurface.h"

#include <vector>

// What SaveDC keeps and RestoreDC brings back, for the surfaces that keep it themselves.
struct SSurfaceState
{
    QSize sizeWindowExt{1, 1};
    QSize sizeViewportExt{1, 1};
    QPoint ptViewportOrg{0, 0};
    const SReportFont* pFont = nullptr;
    const SReportPen* pPen = nullptr;
    int nBkMode = kBkOpaque;
};

// The saved states, numbered from 1 as SaveDC returns them.
class CSurfaceStateStack
{
public:
    int Push(const SSurfaceState& state)
    {
        m_arrSaved.push_back(state);
        return Depth();
    }

    // Goes back to the state saved at level nSaved (a negative level counts back from the
    // last save) and drops it and every later one. Returns how many were dropped; 0 for a
    // level that was never saved, which leaves *pState alone.
    int PopTo(int nSaved, SSurfaceState* pState)
    {
        const int nDepth = Depth();
        if (nSaved < 0)
            nSaved = nDepth + 1 + nSaved;
        if (nSaved < 1 || nSaved > nDepth)
            return 0;
        *pState = m_arrSaved[nSaved - 1];
        m_arrSaved.resize(nSaved - 1);
        return nDepth - nSaved + 1;
    }

    int Depth() const { return static_cast<int>(m_arrSaved.size()); }

private:
    std::vector<SSurfaceState> m_arrSaved;
};

#pragma once

#include "DrawSurface.h"

// The face every report font asks for.
inline constexpr char16_t kReportFontFace[] = u"HG丸ｺﾞｼｯｸM-PRO";

// The four report fonts, requested by face name with heights in logical units.
struct SReportFonts
{
    SReportFont title;
    SReportFont heading;
    SReportFont text;
    SReportFont textBold;
};
SReportFonts MakeReportFonts();

// Where the report face is not installed, the application draws it with an installed
// rounded gothic (MotoyaLMaru), then Noto Sans CJK JP. Only this process is affected.
// Call once after the application object exists.
void InstallReportFontSubstitutions();

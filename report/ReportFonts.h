#pragma once

#include "DrawSurface.h"

#include <QByteArray>
#include <QStringList>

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

// Where the report face is not installed, the application draws it with the first of
// ReportFontStandIns that is. Only this process is affected. Call once after the
// application object exists.
void InstallReportFontSubstitutions();
// The faces that stand in for the report face, best first: on Linux an installed rounded
// gothic (MotoyaLMaru), then Noto Sans CJK JP; on Windows Meiryo, Yu Gothic, MS Gothic,
// MotoyaLMaru, then IPA Gothic (IPAGothic, IPAPGothic).
QStringList ReportFontStandIns();

// The Qt platform, with its font engine, that a program drawing reports without a window
// starts on (QT_QPA_PLATFORM): offscreen on Linux; on Windows the system's own, which
// needs no window either and sees the system's fonts, with Qt's FreeType engine.
QByteArray ReportDrawingPlatform();

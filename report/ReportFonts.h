#pragma once

// The face every report font asks for.
inline constexpr char16_t kReportFontFace[] = u"HG丸ｺﾞｼｯｸM-PRO";

// Where the report face is not installed, the application draws it with an installed
// rounded gothic (MotoyaLMaru), then Noto Sans CJK JP. Only this process is affected.
// Call once after the application object exists.
void InstallReportFontSubstitutions();

#include "ReportFonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

SReportFonts MakeReportFonts()
{
    const QString strFace = QString::fromUtf16(kReportFontFace);
    return {{strFace, 16, 700}, {strFace, 14, 700}, {strFace, 12, 400}, {strFace, 12, 700}};
}

void InstallReportFontSubstitutions()
{
    const QString strFace = QString::fromUtf16(kReportFontFace);
    if (!QFont::substitutes(strFace).isEmpty())
        return;
    QFont::insertSubstitutions(strFace, {QStringLiteral("MotoyaLMaru"), QStringLiteral("Noto Sans CJK JP")});
}

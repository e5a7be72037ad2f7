/*
 * Registers fallback families for the report face, unless it already has substitutes, which are
 * then left alone.
 */
#include "ReportFonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

void InstallReportFontSubstitutions()
{
    const QString strFace = QString::fromUtf16(kReportFontFace);
    if (!QFont::substitutes(strFace).isEmpty())
        return;
    QFont::insertSubstitutions(strFace, {QStringLiteral("MotoyaLMaru"), QStringLiteral("Noto Sans CJK JP")});
}

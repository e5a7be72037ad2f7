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
    QFont::insertSubstitutions(strFace, ReportFontStandIns());
}

QStringList ReportFontStandIns()
{
#ifdef _WIN32
    // Japanese gothics with TrueType outlines, which every printer driver takes (Wine's
    // PostScript driver fails on CFF ones): Windows' own; the rounded gothic the Linux
    // program uses, where it is installed, so that the pages come out as there; IPA
    // Gothic, which Wine shows from the Linux side.
    return {QStringLiteral("Meiryo"),      QStringLiteral("Yu Gothic"), QStringLiteral("MS Gothic"),
            QStringLiteral("MotoyaLMaru"), QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")};
#else
    return {QStringLiteral("MotoyaLMaru"), QStringLiteral("Noto Sans CJK JP")};
#endif
}

QByteArray ReportDrawingPlatform()
{
#ifdef _WIN32
    // Qt's offscreen platform on Windows reads font files from Qt's own folder alone: it
    // finds none and draws every character as an empty box an em wide. With the system's
    // GDI engine a PDF would get, for a face without a bold of its own, the outlines the
    // system emboldened for the bold title as the outlines of all the normal text too
    // (Qt embeds one font per face); the FreeType engine embeds the face's own outlines
    // and makes the bold text bold on top, as on Linux.
    return QByteArrayLiteral("windows:fontengine=freetype");
#else
    return QByteArrayLiteral("offscreen");
#endif
}
